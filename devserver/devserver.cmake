# The development tracker service: cpp-httplib (Debian builds it as a shared library with OpenSSL),
# SQLite, nlohmann-json and OpenSSL. Linux only.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)

# The service's code as a library, so that the fuzz targets reach its request handling without a socket.
file(GLOB devserver_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
list(REMOVE_ITEM devserver_sources ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)
add_library(orvalen_devserver STATIC ${devserver_sources})
orvalen_precompile_headers(orvalen_devserver <httplib.h> <nlohmann/json.hpp> <string> <vector>)
target_include_directories(orvalen_devserver PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(orvalen_devserver PUBLIC PkgConfig::HTTPLIB SQLite::SQLite3 OpenSSL::SSL OpenSSL::Crypto
                      nlohmann_json::nlohmann_json Threads::Threads)
add_executable(orvalen-devserver ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(orvalen-devserver PRIVATE orvalen_devserver)

# The service's own tests: the real binary started as a subprocess and spoken to over HTTP and HTTPS.
find_path(DOCTEST_INCLUDE_DIR doctest/doctest.h REQUIRED)
file(GLOB devserver_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
add_executable(devserver-tests ${devserver_test_sources})
orvalen_precompile_headers(devserver-tests <httplib.h> <nlohmann/json.hpp> <string> <vector>)
target_include_directories(devserver-tests PRIVATE ${DOCTEST_INCLUDE_DIR})
target_link_libraries(devserver-tests PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto
                      nlohmann_json::nlohmann_json Threads::Threads)
add_dependencies(devserver-tests orvalen-devserver)

foreach(area auth tracker time uploads admin web tls)
  add_test(NAME devserver.${area} COMMAND devserver-tests --source-file=*test_${area}.cpp)
  set_tests_properties(devserver.${area} PROPERTIES
    ENVIRONMENT "ORVALEN_DEVSERVER=$<TARGET_FILE:orvalen-devserver>" TIMEOUT 120)
endforeach()
