# Orvalen.exe for Windows: its resources, and the deployable folder (`deploy` target, or
# `cmake --install`): the program, the Qt and compiler runtime DLLs it loads, Qt's plugins and the assets.
target_sources(Orvalen PRIVATE ${CMAKE_CURRENT_LIST_DIR}/orvalen.rc)
target_include_directories(Orvalen PRIVATE $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}/assets>)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/orvalen.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/orvalen.manifest;${PROJECT_SOURCE_DIR}/assets/tray.ico")

install(TARGETS Orvalen RUNTIME DESTINATION .)

# The posix-thread runtime of the cross compiler, which Qt's DLLs and the program share.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  find_file(runtime_${dll} ${dll} NO_CACHE NO_CMAKE_FIND_ROOT_PATH REQUIRED
    PATHS /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
  install(FILES ${runtime_${dll}} DESTINATION .)
endforeach()

set(qt_modules Core Gui Widgets Network Concurrent)
if(TARGET Qt6::Svg)
  list(APPEND qt_modules Svg)
endif()
foreach(module IN LISTS qt_modules)
  install(FILES ${ORVALEN_WIN_DEPS}/bin/Qt6${module}.dll DESTINATION .)
endforeach()
install(FILES ${ORVALEN_WIN_DEPS}/bin/libturbojpeg.dll DESTINATION .)

# Qt's plugin folders beside the program, as Qt's own deployment lays them out (no qt.conf needed).
install(FILES ${ORVALEN_WIN_DEPS}/plugins/platforms/qwindows.dll DESTINATION platforms)
foreach(folder styles tls imageformats iconengines networkinformation)
  file(GLOB plugins ${ORVALEN_WIN_DEPS}/plugins/${folder}/*.dll)
  if(plugins)
    install(FILES ${plugins} DESTINATION ${folder})
  endif()
endforeach()

# The assets folder of the installed layout (the program also carries them compiled in).
file(GLOB assets ${PROJECT_SOURCE_DIR}/assets/*.ico ${PROJECT_SOURCE_DIR}/assets/*.png)
install(FILES ${assets} DESTINATION data/assets)

include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)
find_program(MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
find_program(MINGW_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)
add_custom_target(deploy
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/Orvalen
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${CMAKE_BINARY_DIR}/Orvalen
  # Only what the program loads, stripped; then every program and library signed (stripping after
  # signing would break it).
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/trim-deploy.sh ${CMAKE_BINARY_DIR}/Orvalen ${MINGW_OBJDUMP} ${MINGW_STRIP}
  COMMAND ${ORVALEN_SIGN_FOLDER_COMMAND} ${CMAKE_BINARY_DIR}/Orvalen ${ORVALEN_SIGN_TIMESTAMP_ARG}
  DEPENDS Orvalen signing_certificate
  COMMENT "Deployable folder build/win/Orvalen"
  VERBATIM)

# The installer, Orvalen-Setup-<version>.exe, made from the deployable folder.
find_program(MAKENSIS makensis)
if(MAKENSIS)
  set(ORVALEN_INSTALLER ${CMAKE_BINARY_DIR}/Orvalen-Setup-${PROJECT_VERSION}.exe CACHE INTERNAL "")
  add_custom_target(installer
    COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${CMAKE_BINARY_DIR}/Orvalen
            -DOUT_FILE=${ORVALEN_INSTALLER} ${ORVALEN_NSIS_SIGN_ARGS} ${PROJECT_SOURCE_DIR}/packaging/orvalen.nsi
    COMMAND ${ORVALEN_SIGN_COMMAND} ${ORVALEN_INSTALLER} ${ORVALEN_SIGN_TIMESTAMP_ARG}
    COMMENT "Installer ${ORVALEN_INSTALLER}"
    VERBATIM)
  add_dependencies(installer deploy)
endif()

# The machine-wide MSI, Orvalen-<version>.msi, from the same deployable folder (wixl and msibuild from
# Debian's msitools), signed like the installer.
find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
if(WIXL AND MSIBUILD)
  set(ORVALEN_MSI ${CMAKE_BINARY_DIR}/Orvalen-${PROJECT_VERSION}.msi CACHE INTERNAL "")
  add_custom_target(msi
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/msi-build.sh ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/Orvalen ${ORVALEN_MSI}
    COMMAND ${ORVALEN_SIGN_COMMAND} ${ORVALEN_MSI} ${ORVALEN_SIGN_TIMESTAMP_ARG}
    COMMENT "MSI ${ORVALEN_MSI}"
    VERBATIM)
  add_dependencies(msi deploy)
endif()
