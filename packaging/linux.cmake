# The Linux package: the program as /usr/bin/orvalen (its images are compiled in), a menu entry and the
# icon in the hicolor theme, AppStream metadata, the manual page orvalen(1), the copyright file and the
# changelog. `cmake --build --preset linux --target package` (scripts/package.sh) makes a .deb with CPack;
# its library dependencies come from dpkg-shlibdeps. tests/package/check-deb.sh holds it to lintian.
include(GNUInstallDirs)

# The menu entry, the metadata and the window's application id share this name.
set(ORVALEN_APP_ID com.orvalen.Orvalen)
# The date of the version in the changelog, for the manual page's footer.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/linux/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE ".*  [A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9]+) .*" "\\2 \\3" ORVALEN_RELEASE_DATE
       "${changelog_trailer}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/orvalen.1.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/orvalen.1 @ONLY)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/orvalen)
install(PROGRAMS $<TARGET_FILE:Orvalen> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME orvalen)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${ORVALEN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${ORVALEN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright DESTINATION ${doc_dir})
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME orvalen.png)
endforeach()

# The folder the manual page goes to is made before the compressed page is written into it.
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Compressed at install time, as Debian keeps them: no name and no time stamp in the gzip header, so the
# package is the same from one build to the next. install(PROGRAMS) is not stripped by CPack (only
# install(TARGETS) is): strip it as dh_strip would, debugging symbols and the .comment and .note sections.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  execute_process(COMMAND gzip -9nc \"${CMAKE_CURRENT_BINARY_DIR}/packaging/orvalen.1\"
                  OUTPUT_FILE \"\${root}/${CMAKE_INSTALL_MANDIR}/man1/orvalen.1.gz\" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND gzip -9nc \"${PROJECT_SOURCE_DIR}/packaging/linux/changelog\"
                  OUTPUT_FILE \"\${root}/${doc_dir}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\${root}/${CMAKE_INSTALL_BINDIR}/orvalen\" COMMAND_ERROR_IS_FATAL ANY)
  endif()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalen)
set(CPACK_PACKAGE_VENDOR "Orvalen")
set(CPACK_PACKAGE_CONTACT "Orvalen <support@orvalen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Time and activity tracker for employees")
set(CPACK_PACKAGE_DESCRIPTION
  "Clocks in and out, runs a timer on a project and task, measures activity in
10-minute blocks and sends it to the company's Orvalen tracker service.
Work that cannot be sent at once waits on disk until the service answers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Needed at run time and invisible to dpkg-shlibdeps:
# - Qt's platform plugins beyond X11, and its Wayland one (a Wayland session's windows are otherwise drawn
#   through Xwayland);
# - the certificate authorities: without them Qt trusts none, and no https service can be reached;
# - the font the theme stands in for "Segoe UI" with, then its last resort.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, ca-certificates, fonts-open-sans, fonts-dejavu-core")
# The sign-in is kept in the desktop's Secret Service: any of these provides one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | libkf5wallet-bin | keepassxc")
# GNOME as Debian ships it has no notification area; this extension gives it one. Only suggested: as a
# recommendation it would bring GNOME Shell onto every other desktop.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-shell-extension-appindicator")
include(CPack)
