# Host output through the whole session-document path (reader thread, hand-off, VT100, page) against
# the same stream fed straight to the emulation as qrtscreendump feeds it, from a loopback socket, in
# one run, with the ratio printed.
if(TARGET qrttermdoc AND TARGET qrtvt100)
    add_executable(qrtbench_termdoc "${CMAKE_CURRENT_LIST_DIR}/SessionDocumentBench.cpp")
    target_include_directories(qrtbench_termdoc PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(qrtbench_termdoc PRIVATE qrttermdoc qrtbenchsupport benchmark::benchmark)
    add_dependencies(qrtbench_termdoc qrtvt100)
    set_target_properties(qrtbench_termdoc PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
