# Extra dependencies of the windowing library.

# Printing: the printer list and print jobs go through CUPS.
find_package(Cups REQUIRED)
target_link_libraries(qrtplatformui PRIVATE Cups::Cups)

# The keyboard focus of a window put into another program's window (OleInPlace.cpp).
if(TARGET PkgConfig::QRT_XCB)
    target_link_libraries(qrtplatformui PRIVATE PkgConfig::QRT_XCB)
    target_compile_definitions(qrtplatformui PRIVATE QRT_HAVE_XCB=1)
endif()
