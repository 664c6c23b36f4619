# Registers the Linux platform tests. Each one that needs a service runs under a wrapper that starts a
# private one and stops it afterwards: with-xvfb.sh (an X server) or with-keyring.sh (a D-Bus session
# with gnome-keyring). Nothing here uses the machine's own display or keyring.
find_package(doctest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LINUX_TEST_X11 REQUIRED IMPORTED_TARGET x11 xtst xcb)
pkg_check_modules(LINUX_TEST_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LINUX_TEST_GIO REQUIRED IMPORTED_TARGET gio-2.0)

foreach(src IN LISTS linux_tests)
  get_filename_component(name ${src} NAME_WE)
  target_link_libraries(${name} PRIVATE doctest::doctest)
endforeach()
target_link_libraries(test_input_probe PRIVATE PkgConfig::LINUX_TEST_X11)
target_link_libraries(test_foreground_probe PRIVATE PkgConfig::LINUX_TEST_X11)
target_link_libraries(test_screen_capturer PRIVATE PkgConfig::LINUX_TEST_X11)
target_link_libraries(test_global_hot_keys PRIVATE PkgConfig::LINUX_TEST_X11)
target_link_libraries(test_secret_vault PRIVATE PkgConfig::LINUX_TEST_SECRET)
target_link_libraries(test_lock_probe PRIVATE PkgConfig::LINUX_TEST_X11 PkgConfig::LINUX_TEST_GIO)
target_link_libraries(test_sleep_watch PRIVATE PkgConfig::LINUX_TEST_GIO)

set(with_xvfb ${CMAKE_CURRENT_SOURCE_DIR}/with-xvfb.sh)
set(with_keyring ${CMAKE_CURRENT_SOURCE_DIR}/with-keyring.sh)
set(with_dbus ${CMAKE_CURRENT_SOURCE_DIR}/with-dbus.sh)

add_test(NAME linux.device_identity COMMAND test_device_identity)
add_test(NAME linux.utf16_text COMMAND test_utf16_text)
add_test(NAME linux.file_sync COMMAND test_file_sync)
add_test(NAME linux.without_services COMMAND test_without_services)
add_test(NAME linux.start_at_login COMMAND test_start_at_login)
add_test(NAME linux.working_set COMMAND test_working_set)
add_test(NAME linux.secret_vault COMMAND bash ${with_keyring} $<TARGET_FILE:test_secret_vault>)
add_test(NAME linux.secret_vault_locked COMMAND bash ${with_keyring} $<TARGET_FILE:test_secret_vault_locked>)
set_tests_properties(linux.secret_vault_locked PROPERTIES ENVIRONMENT "ORVALEN_TEST_KEYRING_LOCKED=1")
add_test(NAME linux.input_probe COMMAND bash ${with_xvfb} $<TARGET_FILE:test_input_probe>)
add_test(NAME linux.lock_probe COMMAND bash ${with_dbus} bash ${with_xvfb} $<TARGET_FILE:test_lock_probe>)
add_test(NAME linux.sleep_watch COMMAND bash ${with_dbus} $<TARGET_FILE:test_sleep_watch>)
add_test(NAME linux.foreground_probe COMMAND bash ${with_xvfb} $<TARGET_FILE:test_foreground_probe>)
add_test(NAME linux.global_hot_keys COMMAND bash ${with_xvfb} $<TARGET_FILE:test_global_hot_keys>)
add_test(NAME linux.screen_capturer COMMAND bash ${with_xvfb} $<TARGET_FILE:test_screen_capturer>)
add_test(NAME linux.screen_capturer_no_shm COMMAND bash ${with_xvfb} $<TARGET_FILE:test_screen_capturer>)
add_test(NAME linux.screen_capturer_depth16 COMMAND bash ${with_xvfb} $<TARGET_FILE:test_screen_capturer>)
set_tests_properties(linux.screen_capturer_no_shm PROPERTIES ENVIRONMENT "ORVALEN_XVFB_ARGS=-extension MIT-SHM")
set_tests_properties(linux.screen_capturer_depth16 PROPERTIES ENVIRONMENT "ORVALEN_XVFB_SCREEN=1024x768x16")

set_tests_properties(
  linux.device_identity linux.utf16_text linux.file_sync linux.without_services linux.start_at_login linux.working_set
  linux.secret_vault linux.secret_vault_locked
  linux.input_probe linux.lock_probe linux.sleep_watch linux.foreground_probe linux.global_hot_keys
  linux.screen_capturer linux.screen_capturer_no_shm linux.screen_capturer_depth16
  PROPERTIES TIMEOUT 60)
