# Under clang with the sanitizers, parsing Qt's, the JSON library's and QCoro's headers is most of what a
# unit costs to compile. That tree (ORVALEN_PCH, on with ORVALEN_SANITIZE) precompiles them: once for each
# library, and once for each folder of test programs, whose programs share one set of compile flags.
option(ORVALEN_PCH "Precompile the headers that every unit includes" ${ORVALEN_SANITIZE})

if(ORVALEN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # No time stamps in the precompiled files, so that the compiler cache can tell them apart by content.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# Widget-free for the libraries and programs below the screens; the screens' units add <QWidget>.
set(ORVALEN_QT_PCH_HEADERS
  <QByteArray> <QObject> <QString> <QStringList> <QTimer> <chrono> <functional> <memory>
  <nlohmann/json.hpp> <optional> <qcoro/qcorotask.h> <string> <vector>)
set(ORVALEN_UI_PCH_HEADERS ${ORVALEN_QT_PCH_HEADERS} <QWidget>)

# orvalen_precompile_headers(TARGET HEADER...): TARGET's units start from HEADER... precompiled.
function(orvalen_precompile_headers target)
  if(ORVALEN_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# orvalen_share_precompiled_headers(VAR TARGET HEADER...): the test programs of one folder, in turn. The
# first one (VAR empty) precompiles HEADER... and is noted in VAR; the others reuse its headers.
function(orvalen_share_precompiled_headers var target)
  if(NOT ORVALEN_PCH)
    return()
  endif()
  if(${var})
    target_precompile_headers(${target} REUSE_FROM ${${var}})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set(${var} ${target} PARENT_SCOPE)
  endif()
endfunction()
