# LPD server throughput: a 19 MiB job accepted and spooled by our server and by LPRng's lpd.
if(TARGET qrtlpdcore)
    add_executable(qrtlpd_bench "${CMAKE_CURRENT_LIST_DIR}/LpdBench.cpp")
    target_link_libraries(qrtlpd_bench PRIVATE qrtlpdcore qrtbenchsupport benchmark::benchmark)
    set_target_properties(qrtlpd_bench PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
