# The VT220 emulation (on top of the VT100 output loop) against libvterm on the engine benchmark's three host
# streams, in one run, with the throughput ratio per stream.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(QRT_VTERM QUIET IMPORTED_TARGET vterm)
endif()
if(TARGET qrtvt220 AND QRT_VTERM_FOUND)
    add_executable(qrtbench_vt220 "${CMAKE_CURRENT_LIST_DIR}/VTFamilyBench.cpp")
    target_compile_definitions(qrtbench_vt220 PRIVATE QRT_BENCH_VT220)
    target_link_libraries(qrtbench_vt220 PRIVATE qrtvt220 benchmark::benchmark PkgConfig::QRT_VTERM)
    set_target_properties(qrtbench_vt220 PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
elseif(TARGET qrtvt220)
    message(STATUS "libvterm not found: the VT220 benchmark is not built (scripts/setup installs it)")
endif()
