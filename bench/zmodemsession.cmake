# qrtbench_zmodem_session: a ZMODEM receive started by sz typed at a shell behind a loopback telnetd, a
# batch of 50 small files and a single one, beside sz to rz over a socket pair (target: no wait for each
# file; the batch within 1.5 times the time it took before the receive waited for each answer).
if(TARGET qrtzmodm AND TARGET qrttransfertesting AND TARGET qrttesthelpers AND TARGET qrttlnet)
    add_executable(qrtbench_zmodem_session "${CMAKE_CURRENT_LIST_DIR}/ZmodemSessionBench.cpp"
                   "${PROJECT_SOURCE_DIR}/tests/connections/TelnetPeer.cpp"
                   "${PROJECT_SOURCE_DIR}/tests/connections/ConnectBlock.cpp")
    target_include_directories(qrtbench_zmodem_session PRIVATE "${PROJECT_SOURCE_DIR}/src"
                               "${PROJECT_SOURCE_DIR}/tests/connections")
    target_link_libraries(qrtbench_zmodem_session PRIVATE qrtzmodm qrttransfertesting qrtcmcfg qrtplatform
                          qrtutils qrttesthelpers qrtbenchsupport benchmark::benchmark)
    set_target_properties(qrtbench_zmodem_session PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
    add_dependencies(qrtbench_zmodem_session qrttlnet)
endif()
