# The VT320 emulation (on top of the VT100 output loop) against libvterm on the engine benchmark's three host
# streams, in one run, with the throughput ratio per stream.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(QRT_VTERM QUIET IMPORTED_TARGET vterm)
endif()
if(TARGET qrtvt320 AND QRT_VTERM_FOUND)
    add_executable(qrtbench_vt320 "${CMAKE_CURRENT_LIST_DIR}/VTFamilyBench.cpp")
    target_compile_definitions(qrtbench_vt320 PRIVATE QRT_BENCH_VT320)
    target_link_libraries(qrtbench_vt320 PRIVATE qrtvt320 benchmark::benchmark PkgConfig::QRT_VTERM)
    set_target_properties(qrtbench_vt320 PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
elseif(TARGET qrtvt320)
    message(STATUS "libvterm not found: the VT320 benchmark is not built (scripts/setup installs it)")
endif()
