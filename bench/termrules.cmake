# The terminal's screen rules: an "ls -l" stream through the session document in 4096-byte blocks on a
# 132x50 page, with 20 rules and with the rules switched off, in one run, with the ratio printed.
if(TARGET qrttermdoc AND TARGET qrtvt100)
    add_executable(qrtbench_termrules "${CMAKE_CURRENT_LIST_DIR}/TermRulesBench.cpp")
    target_include_directories(qrtbench_termrules PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(qrtbench_termrules PRIVATE qrttermdoc qrtbenchsupport benchmark::benchmark)
    add_dependencies(qrtbench_termrules qrtvt100)
    set_target_properties(qrtbench_termrules PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
