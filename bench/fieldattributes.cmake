# The TVI955's field attributes on a page of 80x24 and of 200x100, with the ratio of the two.
if(TARGET qrttvi95)
    add_executable(qrtbench_fieldattributes "${CMAKE_CURRENT_LIST_DIR}/FieldAttributesBench.cpp")
    target_link_libraries(qrtbench_fieldattributes PRIVATE qrttvi95 qrtbenchsupport benchmark::benchmark)
    set_target_properties(qrtbench_fieldattributes PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
endif()
