# The Linux package: the program as /usr/bin/orvalen (its images are compiled in), a menu entry and the
# icon in the hicolor theme. `cmake --build --preset linux --target package` (scripts/package.sh) makes a
# .deb with CPack; its library dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

install(PROGRAMS $<TARGET_FILE:Orvalen> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME orvalen)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvalen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME orvalen.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalen)
set(CPACK_PACKAGE_VENDOR "Orvalen")
set(CPACK_PACKAGE_CONTACT "Orvalen <support@orvalen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Time and activity tracker for employees")
set(CPACK_PACKAGE_DESCRIPTION
  "Clocks in and out, runs a timer on a project and task, measures activity in 10-minute blocks and sends it to the company's tracker service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so invisible to dpkg-shlibdeps: Qt's X11 platform plugin, and its Wayland one (a
# Wayland session's windows are otherwise drawn through Xwayland).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
# The sign-in is kept in the desktop's Secret Service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
include(CPack)
