# qrtbench_lpr: a 64 MiB job delivered to LPRng's lpd by the LPR client library, beside LPRng's lpr
# sending the same file to the same daemon (target: at least lpr's rate).
add_executable(qrtbench_lpr "${CMAKE_CURRENT_LIST_DIR}/lpr/LprSendBench.cpp"
               "${PROJECT_SOURCE_DIR}/tests/printing/LprngPeer.cpp"
               "${PROJECT_SOURCE_DIR}/tests/support/LoopbackPort.cpp")
target_include_directories(qrtbench_lpr PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(qrtbench_lpr PRIVATE qrtlpr qrtplatform qrtbenchsupport benchmark::benchmark)
set_target_properties(qrtbench_lpr PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
    BUILD_RPATH "${QRT_PROGRAM_RPATH}")
