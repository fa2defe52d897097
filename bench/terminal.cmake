# The terminal program under a real X server (Xvfb): 32 MiB of "ls -l" output from a loopback host
# shown in a 120 x 40 window, and the time from start to the first frame, each against xterm on the same
# display.
if(TARGET qrttermapp AND TARGET qrttesthelpers)
    add_executable(qrtbench_terminal "${CMAKE_CURRENT_LIST_DIR}/TerminalBench.cpp"
                                     "${PROJECT_SOURCE_DIR}/src/terminal/app/TerminalResources.cpp")
    target_include_directories(qrtbench_terminal PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(qrtbench_terminal PRIVATE qrttermapp qrtcmcfg qrttesthelpers qrtbenchsupport
                          benchmark::benchmark)
    set_target_properties(qrtbench_terminal PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
    add_dependencies(qrtbench_terminal qrtterm qrtvt100 qrttlnet)
endif()
