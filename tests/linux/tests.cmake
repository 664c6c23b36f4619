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
set(with_secrets_bus ${CMAKE_CURRENT_SOURCE_DIR}/with-secrets-bus.sh)

add_test(NAME linux.device_identity COMMAND test_device_identity)
add_test(NAME linux.utf16_text COMMAND test_utf16_text)
add_test(NAME linux.file_sync COMMAND test_file_sync)
add_test(NAME linux.without_services COMMAND test_without_services)
add_test(NAME linux.start_at_login COMMAND test_start_at_login)
add_test(NAME linux.working_set COMMAND test_working_set)
add_test(NAME linux.session COMMAND test_session)
add_test(NAME linux.secret_vault COMMAND bash ${with_keyring} $<TARGET_FILE:test_secret_vault>)
add_test(NAME linux.secret_vault_locked COMMAND bash ${with_keyring} $<TARGET_FILE:test_secret_vault_locked>)
set_tests_properties(linux.secret_vault_locked PROPERTIES ENVIRONMENT "ORVALEN_TEST_KEYRING_LOCKED=1")
add_test(NAME linux.secret_vault_no_provider
  COMMAND bash ${with_secrets_bus} none $<TARGET_FILE:test_secret_vault_expected>)
add_test(NAME linux.secret_vault_activatable
  COMMAND bash ${with_secrets_bus} activatable $<TARGET_FILE:test_secret_vault_expected>)
add_test(NAME linux.input_probe COMMAND bash ${with_xvfb} $<TARGET_FILE:test_input_probe>)
add_test(NAME linux.input_probe_no_saver COMMAND bash ${with_xvfb} $<TARGET_FILE:test_input_probe>)
set_tests_properties(linux.input_probe_no_saver PROPERTIES ENVIRONMENT "ORVALEN_XVFB_ARGS=-extension MIT-SCREEN-SAVER")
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
  linux.session
  linux.secret_vault linux.secret_vault_locked linux.secret_vault_no_provider linux.secret_vault_activatable
  linux.input_probe linux.input_probe_no_saver linux.lock_probe linux.sleep_watch linux.foreground_probe
  linux.global_hot_keys
  linux.screen_capturer linux.screen_capturer_no_shm linux.screen_capturer_depth16
  PROPERTIES TIMEOUT 60)

# Native Wayland: each backend under the compositor it serves, headless (label "wayland"). A test
# whose compositor is not installed is skipped and says so.
pkg_check_modules(LINUX_TEST_WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(test_wayland_protocols wayland-protocols pkgdatadir)
find_program(TEST_WAYLAND_SCANNER wayland-scanner REQUIRED)
set(xdg_shell_xml ${test_wayland_protocols}/stable/xdg-shell/xdg-shell.xml)
set(test_wayland_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland)
file(MAKE_DIRECTORY ${test_wayland_dir}/wayland)
add_custom_command(OUTPUT ${test_wayland_dir}/wayland/xdg-shell-client.h
                   COMMAND ${TEST_WAYLAND_SCANNER} client-header ${xdg_shell_xml} ${test_wayland_dir}/wayland/xdg-shell-client.h
                   DEPENDS ${xdg_shell_xml})
add_custom_command(OUTPUT ${test_wayland_dir}/xdg-shell-protocol.c
                   COMMAND ${TEST_WAYLAND_SCANNER} private-code ${xdg_shell_xml} ${test_wayland_dir}/xdg-shell-protocol.c
                   DEPENDS ${xdg_shell_xml})
# Compiled as C++ (the project has no C): the header's declarations first, as in the platform library.
file(WRITE ${test_wayland_dir}/xdg-shell-protocol.cpp.in
     "#include \"wayland/xdg-shell-client.h\"\n#include \"xdg-shell-protocol.c\"\n")
configure_file(${test_wayland_dir}/xdg-shell-protocol.cpp.in ${test_wayland_dir}/xdg-shell-protocol.cpp COPYONLY)
set_source_files_properties(${test_wayland_dir}/xdg-shell-protocol.cpp PROPERTIES
  OBJECT_DEPENDS "${test_wayland_dir}/wayland/xdg-shell-client.h;${test_wayland_dir}/xdg-shell-protocol.c"
  COMPILE_OPTIONS -Wno-attributes)
add_executable(orvalen-test-window wayland/wayland_window.cpp ${test_wayland_dir}/xdg-shell-protocol.cpp
                                   ${test_wayland_dir}/wayland/xdg-shell-client.h)
target_include_directories(orvalen-test-window SYSTEM PRIVATE ${test_wayland_dir})
target_link_libraries(orvalen-test-window PRIVATE PkgConfig::LINUX_TEST_WAYLAND)

target_compile_definitions(test_wayland_wlr PRIVATE ORVALEN_TEST_WINDOW="$<TARGET_FILE:orvalen-test-window>")
add_dependencies(test_wayland_wlr orvalen-test-window)
target_link_libraries(test_wayland_mutter PRIVATE PkgConfig::LINUX_TEST_GIO)

set(with_sway ${CMAKE_CURRENT_SOURCE_DIR}/with-sway.sh)
set(with_mutter ${CMAKE_CURRENT_SOURCE_DIR}/with-mutter.sh)
add_test(NAME wayland.wlroots COMMAND bash ${with_sway} $<TARGET_FILE:test_wayland_wlr>)
add_test(NAME wayland.mutter COMMAND bash ${with_mutter} $<TARGET_FILE:test_wayland_mutter>)
set_tests_properties(wayland.wlroots wayland.mutter PROPERTIES LABELS wayland SKIP_RETURN_CODE 77 TIMEOUT 90)
target_compile_definitions(test_wayland_kde PRIVATE ORVALEN_TEST_WINDOW="$<TARGET_FILE:orvalen-test-window>")
add_dependencies(test_wayland_kde orvalen-test-window)
set(with_kwin ${CMAKE_CURRENT_SOURCE_DIR}/with-kwin.sh)
add_test(NAME wayland.kde COMMAND bash ${with_kwin} $<TARGET_FILE:test_wayland_kde>)
set_tests_properties(wayland.kde PROPERTIES LABELS wayland SKIP_RETURN_CODE 77 TIMEOUT 90)
