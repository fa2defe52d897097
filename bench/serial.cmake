# qrtbench_serial: 16 MiB through a pseudo-terminal pair, by the serial plug-in and by cat on the same
# pair, in both directions (target: the plug-in reaches at least 0.9 of cat's rate).
add_executable(qrtbench_serial "${CMAKE_CURRENT_LIST_DIR}/serial/SerialPtyBench.cpp")
target_include_directories(qrtbench_serial PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(qrtbench_serial PRIVATE qrtsrial qrtcmcfg qrtplatform qrtutils qrtbenchsupport
    benchmark::benchmark Threads::Threads)
set_target_properties(qrtbench_serial PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
    BUILD_RPATH "${QRT_PROGRAM_RPATH}")
