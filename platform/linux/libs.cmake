find_package(PkgConfig REQUIRED)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xscrnsaver xext xcb)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(orvalen_platform PRIVATE PkgConfig::X11LIBS PkgConfig::LIBSECRET)
