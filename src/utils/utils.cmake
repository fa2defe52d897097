# Extra needs of qrtutils, included by CMakeLists.txt beside it.

# The library loads the shared resource library qrtres.so when it starts, so it is built with it.
add_dependencies(qrtutils qrtres)

# Calls inside the library bind to its own functions, as a Windows library's do: a renamed copy of the
# library (another prefix, another registry root) then runs its own start-up, not the first copy's.
target_link_options(qrtutils PRIVATE "LINKER:-Bsymbolic-functions")

# The system-wide rules as the installation ships them: "SysWide.zzr" in the programs' folder, which
# each user's application-data folder receives a copy of. The file is what the rules editor's
# "Build Default System Wide File" makes (its test compares the two).
set(QRT_SYSTEM_WIDE_RULES "${PROJECT_SOURCE_DIR}/src/rules/data/SysWide.zzr")
add_custom_command(OUTPUT "${QRT_RUNTIME_DIR}/SysWide.zzr"
    COMMAND "${CMAKE_COMMAND}" -E copy "${QRT_SYSTEM_WIDE_RULES}" "${QRT_RUNTIME_DIR}/SysWide.zzr"
    DEPENDS "${QRT_SYSTEM_WIDE_RULES}"
    COMMENT "System-wide rules SysWide.zzr"
    VERBATIM)
add_custom_target(qrt-system-wide-rules ALL DEPENDS "${QRT_RUNTIME_DIR}/SysWide.zzr")
add_dependencies(qrtutils qrt-system-wide-rules)
install(FILES "${QRT_SYSTEM_WIDE_RULES}" DESTINATION "${CMAKE_INSTALL_BINDIR}")
qrt_deliver(qrt-system-wide-rules)
