# Cross build for Windows with mingw-w64 (posix threads); the tests run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/win/wine-run.sh)

# Qt, libjpeg-turbo and friends for Windows, built from Debian's sources by scripts/build-windows-deps.sh
# into a cache outside the tree. The script names the folder; Qt's host tools come from the Linux Qt.
if(NOT ORVALEN_WIN_DEPS)
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-windows-deps.sh --prefix
    OUTPUT_VARIABLE ORVALEN_WIN_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(EXISTS ${ORVALEN_WIN_DEPS}/.complete)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ORVALEN_WIN_DEPS})
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
