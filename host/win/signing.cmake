# Authenticode signing of every program and library shipped, the installer, its uninstaller and the MSI. With ORVALEN_SIGN_CERT and ORVALEN_SIGN_KEY
# (the company's certificate chain and key, both outside the repository) and ORVALEN_SIGN_TIMESTAMP for
# releases; without them, a test certificate made once in the build tree, whose root the Windows tests
# trust (build/win/signing/test-root.pem). Included wherever something is signed; the rules are made once.
find_program(OSSLSIGNCODE osslsigncode REQUIRED)
set(ORVALEN_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate chain (PEM); empty: a test certificate")
set(ORVALEN_SIGN_KEY "" CACHE FILEPATH "The private key of ORVALEN_SIGN_CERT (PEM), kept outside the repository")
set(ORVALEN_SIGN_TIMESTAMP "" CACHE STRING "RFC 3161 timestamp server for release signatures")

if(ORVALEN_SIGN_CERT AND ORVALEN_SIGN_KEY)
  set(ORVALEN_SIGNING_CHAIN ${ORVALEN_SIGN_CERT})
  set(ORVALEN_SIGNING_KEY ${ORVALEN_SIGN_KEY})
  set(ORVALEN_SIGNING_ROOT "")
  if(NOT TARGET signing_certificate)
    add_custom_target(signing_certificate)
  endif()
else()
  set(signing_dir ${CMAKE_BINARY_DIR}/signing)
  set(ORVALEN_SIGNING_CHAIN ${signing_dir}/signing-chain.pem)
  set(ORVALEN_SIGNING_KEY ${signing_dir}/signing-key.pem)
  set(ORVALEN_SIGNING_ROOT ${signing_dir}/test-root.pem)
  if(NOT TARGET signing_certificate)
    add_custom_command(OUTPUT ${ORVALEN_SIGNING_CHAIN} ${ORVALEN_SIGNING_KEY} ${ORVALEN_SIGNING_ROOT}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/test-signing-cert.sh ${signing_dir} ${ORVALEN_UPDATE_PUBLISHER}
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test-signing-cert.sh
      COMMENT "Test code-signing certificate for \"${ORVALEN_UPDATE_PUBLISHER}\""
      VERBATIM)
    add_custom_target(signing_certificate DEPENDS ${ORVALEN_SIGNING_CHAIN})
  endif()
endif()
# The command that signs one file in place: ${ORVALEN_SIGN_COMMAND} <file>
set(ORVALEN_SIGN_COMMAND ${CMAKE_CURRENT_LIST_DIR}/sign.sh ${ORVALEN_SIGNING_CHAIN} ${ORVALEN_SIGNING_KEY})
set(ORVALEN_SIGN_TIMESTAMP_ARG ${ORVALEN_SIGN_TIMESTAMP})
# Every .exe and .dll of a folder: ${ORVALEN_SIGN_FOLDER_COMMAND} <folder>
set(ORVALEN_SIGN_FOLDER_COMMAND ${CMAKE_CURRENT_LIST_DIR}/sign-folder.sh ${ORVALEN_SIGNING_CHAIN} ${ORVALEN_SIGNING_KEY})
# For makensis: the uninstaller the installer writes is signed as it is made.
set(ORVALEN_NSIS_SIGN_ARGS -DSIGN_SH=${CMAKE_CURRENT_LIST_DIR}/sign.sh -DSIGN_CHAIN=${ORVALEN_SIGNING_CHAIN}
    -DSIGN_KEY=${ORVALEN_SIGNING_KEY})
if(ORVALEN_SIGN_TIMESTAMP)
  list(APPEND ORVALEN_NSIS_SIGN_ARGS -DSIGN_TIMESTAMP=${ORVALEN_SIGN_TIMESTAMP})
endif()
