# Compile time. Nearly every object of the suite spends most of its compile time on what it includes: the
# standard library, GoogleTest in a test, and the templates that the suite's own headers instantiate and
# the compiler then compiles again in every object. A unity build (QRT_UNITY) compiles a target's sources
# in batches, each batch one translation unit, so that a batch does that once: about a third of the time
# of compiling its sources one by one. (Precompiling the standard library instead saved a sixth: loading
# the header costs an object nearly what parsing it does.)
#
# The sources of a batch share one unit, so their file-local names must differ. Sources that cannot share
# one are listed below and compiled alone; the platform layer, which includes the system's headers beside
# its own Win32 shapes of the same names by design, and its tests are compiled file by file.
option(QRT_UNITY "Compile each target's sources in batches (unity builds)" OFF)
set(QRT_UNITY_BATCH_SIZE 8 CACHE STRING "Sources compiled together in one unity batch")

# Targets compiled file by file.
set(QRT_UNITY_SKIP_TARGETS qrtplatform qrtplatformui qrtplatform_tests qrtplatformui_tests)
# Sources (relative to the source tree) compiled alone.
set(QRT_UNITY_SKIP_FILES
    # OpenSSL's DES calls are deprecated; this file alone says it uses them knowingly.
    src/connections/ssh/SshTripleDes.cpp
    # The platform's own test peers speak POSIX sockets beside the platform's Winsock shapes.
    src/platform/tests/LoopbackListener.cpp)

# Every target made in `dir` and its subfolders.
function(_qrt_targets_below dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        _qrt_targets_below("${child}" below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# qrt_unity_builds(): called once every target is defined; makes the C++ targets of src/, tests/ and
# tools/ unity builds.
function(qrt_unity_builds)
    if(NOT QRT_UNITY)
        return()
    endif()
    _qrt_targets_below("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(directory ${target} SOURCE_DIR)
        file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${directory}")
        get_target_property(type ${target} TYPE)
        if(NOT folder MATCHES "^(src|tests|tools)(/|$)" OR target IN_LIST QRT_UNITY_SKIP_TARGETS
           OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(count LESS 2)
            continue()
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QRT_UNITY_BATCH_SIZE})
        # In a batch every source is an included file, and GCC takes a source's own file-local types for
        # those of a header that every including file would see differently.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
        foreach(source IN LISTS sources)
            get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${directory}")
            file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
            if(relative IN_LIST QRT_UNITY_SKIP_FILES)
                set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endforeach()
endfunction()
