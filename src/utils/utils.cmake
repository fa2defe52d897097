# Extra needs of qrtutils, included by CMakeLists.txt beside it.

# The library loads the shared resource library qrtres.so when it starts, so it is built with it.
add_dependencies(qrtutils qrtres)

# Calls inside the library bind to its own functions, as a Windows library's do: a renamed copy of the
# library (another prefix, another registry root) then runs its own start-up, not the first copy's.
target_link_options(qrtutils PRIVATE "LINKER:-Bsymbolic-functions")
