# Extra dependencies of qrtplatform, included by CMakeLists.txt beside it.

# The registry's database.
find_package(SQLite3 REQUIRED)
target_link_libraries(qrtplatform PRIVATE SQLite::SQLite3)

# The table of installed components that the first-run step registers ships inside the library, as an
# installer carries its own tables: the data file is compiled into a generated source.
set(_qrt_components_file "${CMAKE_CURRENT_SOURCE_DIR}/data/installed-components.ini")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qrt_components_file}")
file(READ "${_qrt_components_file}" QRT_INSTALLED_COMPONENTS)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/data/InstalledComponentsData.cpp.in"
               "${CMAKE_CURRENT_BINARY_DIR}/InstalledComponentsData.cpp" @ONLY)
target_sources(qrtplatform PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/InstalledComponentsData.cpp")

# The X server's keyboard layout names (KeyboardLayout.cpp): the X client library is opened when a display
# is first asked, so only its header is needed here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRT_XCB REQUIRED IMPORTED_TARGET xcb)
target_include_directories(qrtplatform PRIVATE ${QRT_XCB_INCLUDE_DIRS})
