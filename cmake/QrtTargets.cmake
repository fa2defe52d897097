# Helpers that give every deliverable of the suite the same shape.
#
# Layout of a build tree and of an install tree alike:
#   bin/               programs (and, in the build tree, test executables)
#   lib/quorbis/       shared libraries and plug-ins, named without the "lib" prefix
# Programs find their libraries through RPATH $ORIGIN/../lib/quorbis; libraries and plug-ins find each
# other through $ORIGIN. What is installed is built with its install RPATH: otherwise CMake pads the
# build tree's RPATH with an empty entry for the rewrite at install, and the loader reads an empty entry
# as the working directory, where anyone could put a library of the same name. The platform layer derives the plug-in folder from where its own library lives.

set(QRT_LIB_SUBDIR "${CMAKE_INSTALL_LIBDIR}/quorbis")
set(QRT_RUNTIME_DIR "${CMAKE_BINARY_DIR}/bin")
set(QRT_LIBRARY_DIR "${CMAKE_BINARY_DIR}/${QRT_LIB_SUBDIR}")
file(RELATIVE_PATH _qrt_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${QRT_LIB_SUBDIR}")
set(QRT_PROGRAM_RPATH "$ORIGIN/${_qrt_bin_to_lib}")

function(_qrt_common target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    if(ARG_LINKS)
        target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    endif()
    if(ARG_PRIVATE_LINKS)
        target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_LINKS})
    endif()
endfunction()

# qrt_library(name SOURCES ... LINKS ... PRIVATE_LINKS ...): a shared library of the suite.
function(qrt_library name)
    add_library(${name} SHARED)
    _qrt_common(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${QRT_LIBRARY_DIR}"
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "$ORIGIN")
    target_link_options(${name} PRIVATE "LINKER:--no-undefined")
    install(TARGETS ${name} LIBRARY DESTINATION "${QRT_LIB_SUBDIR}")
endfunction()

# qrt_plugin(name ...): a plug-in loaded by absolute path with dlopen. Shared rather than MODULE because
# some plug-ins extend others (an emulation links the emulation it derives from).
function(qrt_plugin name)
    qrt_library(${name} ${ARGN})
    set_property(GLOBAL APPEND PROPERTY QRT_PLUGINS ${name})
endfunction()

# qrt_program(name ...): a program of the suite.
function(qrt_program name)
    add_executable(${name})
    _qrt_common(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "${QRT_PROGRAM_RPATH}")
    install(TARGETS ${name} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    # The dialog gallery asks every program for the pictures of its dialogs.
    set_property(GLOBAL APPEND PROPERTY QRT_PROGRAMS ${name})
endfunction()

# qrt_deliver(target...): a program or plug-in made with a setup of its own (not qrt_program or
# qrt_plugin) that users run: built by the target scripts/run builds (qrt-programs) all the same.
function(qrt_deliver)
    set_property(GLOBAL APPEND PROPERTY QRT_DELIVERABLES ${ARGN})
endfunction()

# qrt_test(name SOURCES ... LINKS ...): one GoogleTest executable, registered with CTest case by case.
# The shared test main gives every test process its own QRT_HOME and runs Qt headless. SERIAL: the
# cases run while no other test does (real X input typed at another program cannot be waited on).
# Tests that drive real windows (they link qrtrealwindow) take turns: each may share the machine with
# other tests, never with another desktop of its kind.
function(qrt_test name)
    if(NOT QRT_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "LINKS" ${ARGN})
    add_executable(${name})
    _qrt_common(${name} ${ARG_UNPARSED_ARGUMENTS} LINKS ${ARG_LINKS})
    target_link_libraries(${name} PRIVATE qrttestsupport)
    # A test source is mostly assertion macros, which the optimiser spends most of its time on: at -O1 it
    # compiles in less than half the time of -O2. The code under test keeps the build's optimisation.
    target_compile_options(${name} PRIVATE -O1)
    set_property(TARGET ${name} PROPERTY QRT_TEST TRUE)
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${QRT_RUNTIME_DIR}"
        BUILD_RPATH "${QRT_PROGRAM_RPATH}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    # The limits grow with the time scale the tests run at (QRT_TEST_TIME_SCALE: a small or busy machine,
    # sanitized code), as the tests' own bounded waits do, so that those, not CTest's limit, decide when a
    # test has failed and say which step it was waiting for.
    # A test given a long limit is a long one: it starts early (see COST below).
    math(EXPR cost "1000 + ${ARG_TIMEOUT}")
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${QRT_TEST_TIME_SCALE}")
    set(properties TIMEOUT ${ARG_TIMEOUT})
    if(ARG_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE)
    elseif("qrtrealwindow" IN_LIST ARG_LINKS)
        # Taking turns, they make the longest chain of the run: they start first, the longest of them
        # first (CTest runs the costliest first while it has no timings of its own yet), so that the other
        # tests run beside the chain rather than after it.
        list(APPEND properties RESOURCE_LOCK qrtrealwindow COST ${cost})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# qrt_add_subdirectories(): adds every immediate subfolder that has a CMakeLists.txt, so that a new
# subsystem folder needs no edit of its parent.
function(qrt_add_subdirectories)
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
         "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
           AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
