# qrtbench_telnet: 64 MiB read from a loopback server through the Telnet plug-in, beside the same
# transfer by a plain socket read (target: the plug-in reaches at least 0.9 of the plain read).
add_executable(qrtbench_telnet "${CMAKE_CURRENT_LIST_DIR}/telnet/TelnetReadBench.cpp")
target_include_directories(qrtbench_telnet PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(qrtbench_telnet PRIVATE qrttlnet qrtplatform qrtutils qrtbenchsupport benchmark::benchmark Threads::Threads)
set_target_properties(qrtbench_telnet PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
    BUILD_RPATH "${QRT_PROGRAM_RPATH}")
