# The Wyse 60, SCO, AT386 and TVI955 emulations: long control sequences fed a byte per read.
if(TARGET qrtwy60 AND TARGET qrtat386 AND TARGET qrttvi95)
    add_executable(qrtbench_console "${CMAKE_CURRENT_LIST_DIR}/ConsoleBench.cpp")
    target_link_libraries(qrtbench_console PRIVATE qrtwy60 qrtsco qrtat386 qrttvi95 qrtbenchsupport
                                                   benchmark::benchmark)
    set_target_properties(qrtbench_console PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
