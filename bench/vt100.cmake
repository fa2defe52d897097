# The VT100 emulation against libvterm on the engine benchmark's three host streams, in one run, with the
# throughput ratio per stream. libvterm is used here only.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(QRT_VTERM QUIET IMPORTED_TARGET vterm)
endif()
if(TARGET qrtvt100 AND QRT_VTERM_FOUND)
    add_executable(qrtbench_vt100 "${CMAKE_CURRENT_LIST_DIR}/VTFamilyBench.cpp")
    target_link_libraries(qrtbench_vt100 PRIVATE qrtvt100 benchmark::benchmark PkgConfig::QRT_VTERM)
    set_target_properties(qrtbench_vt100 PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
elseif(TARGET qrtvt100)
    message(STATUS "libvterm not found: the VT100 benchmark is not built (scripts/setup installs it)")
endif()
