# Smoke tests of the GTK backend's facilities (global shortcut, window-state store, opener).
# Included from this folder's CMakeLists.txt. They need an X server of their own, so CTest
# starts each run under xvfb-run; openbox and xdotool are used when installed.
pkg_check_modules(FACILITY_TEST_X11 REQUIRED IMPORTED_TARGET gtk+-3.0 x11)

add_executable(facility_tests facility_test.cpp facility_x11.cpp)
target_link_libraries(facility_tests PRIVATE
    vellomar_shell_gtk vellomar_shell_fake vellomar_test_support GTest::gtest PkgConfig::FACILITY_TEST_X11
    vellomar_warnings)

add_test(NAME facility_gui
    COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:facility_tests>)
set_tests_properties(facility_gui PROPERTIES
    LABELS gui
    TIMEOUT 120
    ENVIRONMENT NO_AT_BRIDGE=1)

# Without any display: the shortcut is refused with a reason rather than crashing.
add_test(NAME facility_no_display
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            $<TARGET_FILE:facility_tests> --gtest_filter=FacilityShortcut.WithoutAnX11Display*)
