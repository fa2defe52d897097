# The rules matcher: a page of typical screen rules over many screen lines.
if(TARGET qrtutils)
    add_executable(qrtbench_rules "${CMAKE_CURRENT_LIST_DIR}/RulesBench.cpp")
    target_link_libraries(qrtbench_rules PRIVATE qrtutils qrtutilsui qrtbenchsupport benchmark::benchmark)
    set_target_properties(qrtbench_rules PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
