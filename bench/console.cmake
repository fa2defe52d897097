# The Wyse 60, SCO, AT386 and TVI955 emulations: long control sequences fed a byte per read, and a flood of
# host requests against the VT100's time.
if(TARGET qrtwy60 AND TARGET qrtat386 AND TARGET qrttvi95 AND TARGET qrtvt100)
    add_executable(qrtbench_console "${CMAKE_CURRENT_LIST_DIR}/ConsoleBench.cpp")
    target_link_libraries(qrtbench_console PRIVATE qrtwy60 qrtsco qrtat386 qrttvi95 qrtvt100 qrtbenchsupport
                                                   benchmark::benchmark)
    set_target_properties(qrtbench_console PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
