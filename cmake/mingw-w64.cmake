# Cross build for Windows with mingw-w64 (posix threads); the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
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
