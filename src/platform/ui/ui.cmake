# Extra dependencies of the windowing library.

# Printing: the printer list and print jobs go through CUPS. Its headers only: the library is opened at the
# first printer look-up (Printing.cpp).
find_package(Cups REQUIRED)
target_include_directories(qrtplatformui PRIVATE "$<TARGET_PROPERTY:Cups::Cups,INTERFACE_INCLUDE_DIRECTORIES>")

# The keyboard focus of a window put into another program's window (OleInPlace.cpp).
if(TARGET PkgConfig::QRT_XCB)
    target_link_libraries(qrtplatformui PRIVATE PkgConfig::QRT_XCB)
    target_compile_definitions(qrtplatformui PRIVATE QRT_HAVE_XCB=1)
endif()
