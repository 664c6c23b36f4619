find_package(PkgConfig REQUIRED)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xext xcb xcb-screensaver)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
target_link_libraries(orvalen_platform PRIVATE PkgConfig::X11LIBS PkgConfig::LIBSECRET PkgConfig::GIO
                                               PkgConfig::WAYLAND)

# Wayland protocols: the client code is generated at build time from the protocol texts of Debian's
# wayland-protocols and plasma-wayland-protocols; Debian 12 has no package of the wlroots protocols, so
# those texts live in protocols/.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
  set(WAYLAND_PROTOCOLS_DIR /usr/share/wayland-protocols)
endif()
find_path(PLASMA_PROTOCOLS_DIR idle.xml PATHS /usr/share/plasma-wayland-protocols REQUIRED NO_DEFAULT_PATH)

set(orvalen_wayland_protocols
    ${WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml
    ${PLASMA_PROTOCOLS_DIR}/idle.xml
    ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-foreign-toplevel-management-unstable-v1.xml
    ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-screencopy-unstable-v1.xml)
set(orvalen_wayland_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland)
file(MAKE_DIRECTORY ${orvalen_wayland_dir}/wayland)
foreach(xml IN LISTS orvalen_wayland_protocols)
  if(NOT EXISTS ${xml})
    continue()
  endif()
  get_filename_component(name ${xml} NAME_WE)
  if(name STREQUAL "idle")
    set(name "kde-idle")
  endif()
  set(header ${orvalen_wayland_dir}/wayland/${name}-client.h)
  set(code ${orvalen_wayland_dir}/${name}-protocol.c)
  set(wrapper ${orvalen_wayland_dir}/${name}-protocol.cpp)
  add_custom_command(OUTPUT ${header} COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header} DEPENDS ${xml})
  add_custom_command(OUTPUT ${code} COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code} DEPENDS ${xml})
  # The project is C++ only. Compiled as C++, the interface tables need the header's extern declarations
  # first (a const object would otherwise stay inside its file), and GCC then warns that the generated
  # code's visibility attribute comes after them.
  file(WRITE ${wrapper}.in "#include \"wayland/${name}-client.h\"\n#include \"${name}-protocol.c\"\n")
  configure_file(${wrapper}.in ${wrapper} COPYONLY)
  set_source_files_properties(${wrapper} PROPERTIES OBJECT_DEPENDS "${header};${code}" COMPILE_OPTIONS -Wno-attributes)
  target_sources(orvalen_platform PRIVATE ${header} ${wrapper})
endforeach()
# As system headers: generated code, not ours to lint.
target_include_directories(orvalen_platform SYSTEM PRIVATE ${orvalen_wayland_dir})
