# Page painting: full repaints of 80 x 24 and 132 x 50 screens into an image.
if(TARGET qrtgente)
    add_executable(qrtbench_painting "${CMAKE_CURRENT_LIST_DIR}/PaintingBench.cpp")
    target_include_directories(qrtbench_painting PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(qrtbench_painting PRIVATE qrtgente qrtgentepaint qrtbenchsupport benchmark::benchmark)
    set_target_properties(qrtbench_painting PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
