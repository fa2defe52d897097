# qrtbench_ssh: 64 MiB of host output (a command on a pseudo-terminal of the tests' SSH-1 daemon) read
# through the SSH plug-in, beside plink -1 reading the same from the same daemon (target: at least
# plink's rate).
if(TARGET qrtsshtesting AND TARGET qrtssh1d)
    add_executable(qrtbench_ssh "${CMAKE_CURRENT_LIST_DIR}/ssh/SshReadBench.cpp")
    target_include_directories(qrtbench_ssh PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(qrtbench_ssh PRIVATE qrtssh qrtsshtesting qrtcmcfg qrtplatform qrtutils qrtbenchsupport
        benchmark::benchmark)
    add_dependencies(qrtbench_ssh qrtssh1d)
    set_target_properties(qrtbench_ssh PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
