# The whole qrtscreendump process against libvterm's dump program (unterm) on the same 32 MiB files, and
# qrtscreendump's start when it paints nothing.
find_program(QRT_UNTERM unterm)
if(TARGET qrtscreendump AND TARGET qrttesthelpers AND QRT_UNTERM)
    add_executable(qrtbench_screendump "${CMAKE_CURRENT_LIST_DIR}/ScreenDumpBench.cpp")
    target_link_libraries(qrtbench_screendump PRIVATE qrttesthelpers qrtbenchsupport benchmark::benchmark)
    target_compile_definitions(qrtbench_screendump PRIVATE QRT_UNTERM="${QRT_UNTERM}")
    set_target_properties(qrtbench_screendump PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}")
    add_dependencies(qrtbench_screendump qrtscreendump)
elseif(TARGET qrtscreendump)
    message(STATUS "unterm not found: the screen dump benchmark is not built (scripts/setup installs it)")
endif()
