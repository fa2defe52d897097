# qrtbench_lpr: a 64 MiB job delivered to LPRng's lpd by the LPR client library, beside LPRng's lpr
# sending the same file to the same daemon (target: at least lpr's rate).
# LPRng's lpd is started through the tests' own peer, so the benchmark comes with the tests.
if(NOT TARGET qrttesthelpers)
    return()
endif()
add_executable(qrtbench_lpr "${CMAKE_CURRENT_LIST_DIR}/lpr/LprSendBench.cpp"
               "${PROJECT_SOURCE_DIR}/tests/printing/LprngPeer.cpp")
target_include_directories(qrtbench_lpr PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(qrtbench_lpr PRIVATE qrtlpr qrtplatform qrttesthelpers qrtbenchsupport
                      benchmark::benchmark)
set_target_properties(qrtbench_lpr PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
    BUILD_RPATH "${QRT_PROGRAM_RPATH}")
