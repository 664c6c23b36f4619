# The Windows program's libraries. Qt and libjpeg-turbo come from the cache that
# scripts/build-windows-deps.sh fills (found through the toolchain file); the header-only libraries
# come from the Linux packages through a folder that holds only them, so no Linux header can leak into
# the Windows build.
if(NOT EXISTS "${ORVALEN_WIN_DEPS}/.complete")
  message(FATAL_ERROR "The Windows libraries are missing: run scripts/build-windows-deps.sh "
                      "(expected in ${ORVALEN_WIN_DEPS})")
endif()

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent)
find_package(Qt6 QUIET COMPONENTS Svg)

set(header_only ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only})
foreach(pair IN ITEMS "nlohmann=/usr/include/nlohmann" "qcoro=/usr/include/qcoro6/qcoro")
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 target)
  if(NOT EXISTS ${target})
    message(FATAL_ERROR "${target} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK ${target} ${header_only}/${name} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only})

# QCoro's coroutine types, signal and future awaiting are header-only; its compiled parts are not built
# for Windows, so nothing may use them.
add_library(QCoro6::Coro INTERFACE IMPORTED)
set_target_properties(QCoro6::Coro PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${header_only}
  INTERFACE_LINK_LIBRARIES Qt6::Core)

add_library(PkgConfig::TURBOJPEG SHARED IMPORTED)
set_target_properties(PkgConfig::TURBOJPEG PROPERTIES
  IMPORTED_LOCATION ${ORVALEN_WIN_DEPS}/bin/libturbojpeg.dll
  IMPORTED_IMPLIB ${ORVALEN_WIN_DEPS}/lib/libturbojpeg.dll.a
  INTERFACE_INCLUDE_DIRECTORIES ${ORVALEN_WIN_DEPS}/include)
