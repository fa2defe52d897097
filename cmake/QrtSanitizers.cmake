# The sanitizer and fuzzing builds. Both go into build folders of their own (scripts/test --sanitize,
# scripts/fuzz), since every object is compiled differently.
#
# QRT_SANITIZE: AddressSanitizer (with leak checking) and UndefinedBehaviorSanitizer over every target,
# with either compiler. QRT_FUZZ: the same with clang, every object also instrumented for libFuzzer's
# coverage, plus the fuzz targets. Shared libraries and programs then share one sanitizer runtime, which
# clang keeps beside itself: programs find it through their RPATH.
if(QRT_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QRT_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    set(QRT_SANITIZE ON)
endif()

if(QRT_SANITIZE AND NOT QRT_FUZZ)
    # The sanitized suite has to build on two cores within CI's budget. -O1 is the level the sanitizers
    # are made for, and line tables are all their reports need; full debug information and -O2 doubled
    # the compile time of every object.
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
endif()

if(QRT_SANITIZE)
    # Without the vptr check: it needs the type information of every polymorphic object a library
    # releases, and the window-less libraries hold the windowing layer's fonts and palettes without
    # linking it (only the layer, loaded when needed, makes them).
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_link_options(-shared-libsan)
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-x86_64.so
                        OUTPUT_VARIABLE _qrt_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(_qrt_asan_dir "${_qrt_asan_runtime}" DIRECTORY)
        add_link_options("LINKER:-rpath,${_qrt_asan_dir}")
    endif()
endif()

if(QRT_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
