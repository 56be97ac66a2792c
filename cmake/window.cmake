# The Qt control window (Linux): the lumivo program, its widget tests and the
# end-to-end test that drives the real program on a virtual X display.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
# The X11 connection Qt opens, for the window attributes Qt has no call for.
find_package(X11 REQUIRED)
if(NOT TARGET X11::xcb)
  message(FATAL_ERROR "libxcb's headers are missing (Debian: libxcb1-dev)")
endif()

file(GLOB WINDOW_QT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/window/qt/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/window/qt/*.h)
add_library(lumivo_window_qt STATIC ${WINDOW_QT_SOURCES})
set_target_properties(lumivo_window_qt PROPERTIES AUTOMOC ON)
target_link_libraries(lumivo_window_qt PUBLIC lumivo_engine Qt6::Widgets PRIVATE X11::xcb)

add_executable(lumivo ${CMAKE_CURRENT_SOURCE_DIR}/src/app/main_qt.cpp)
target_link_libraries(lumivo PRIVATE lumivo_window_qt)

if(LUMIVO_TESTS)
  enable_testing()
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB WINDOW_QT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/*.cpp)
  add_executable(test_window_qt ${WINDOW_QT_TESTS})
  set_target_properties(test_window_qt PROPERTIES AUTOMOC ON)
  target_include_directories(test_window_qt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(test_window_qt PRIVATE lumivo_window_qt Qt6::Test gtest)
  add_test(NAME test_window_qt COMMAND test_window_qt)
  set_tests_properties(test_window_qt PROPERTIES TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

  # The window in its skin at the display scales of 100, 150 and 200 %.
  file(GLOB WINDOW_QT_SCALE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt_scaled/*.cpp)
  add_executable(test_window_qt_scaled ${WINDOW_QT_SCALE_TESTS}
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/window_fixture.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/main.cpp)
  set_target_properties(test_window_qt_scaled PROPERTIES AUTOMOC ON)
  target_include_directories(test_window_qt_scaled PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(test_window_qt_scaled PRIVATE lumivo_window_qt lumivo_test_support Qt6::Test gtest)
  foreach(scale 1 1.5 2)
    add_test(NAME test_window_qt_scale_${scale} COMMAND test_window_qt_scaled)
    set_tests_properties(test_window_qt_scale_${scale} PROPERTIES TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${scale}")
  endforeach()

  # Leaves a screenshot of the running window in the build folder.
  add_test(NAME window_end_to_end
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/end_to_end.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot.png)
  # Each run ends by serving on the two highest ports it tries (40000 and 65535), so
  # the runs take turns.
  set_tests_properties(window_end_to_end PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    RESOURCE_LOCK high_ports)
  # The program in a folder whose name is Chinese with a space, inside folders named as
  # German and Swedish desktops name them, with letters GBK lacks: its default web root serves.
  add_test(NAME window_end_to_end_chinese_root
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/end_to_end.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_end_to_end_chinese_root PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    RESOURCE_LOCK high_ports ENVIRONMENT "LUMIVO_SITE_FOLDER=Öffentlich/Hämtningar/Björn 한국 😀 网站 根")

  # Leaves a screenshot of the close question, as the screen shows it, in the build folder.
  add_test(NAME window_popups_on_screen
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/popups_on_screen.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-close-question.png)
  set_tests_properties(window_popups_on_screen PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

  # The same at a display scale of 150 %.
  add_test(NAME window_end_to_end_150
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/end_to_end.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-150.png)
  set_tests_properties(window_end_to_end_150 PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    RESOURCE_LOCK high_ports ENVIRONMENT "QT_SCALE_FACTOR=1.5")

  # The folder listing switched on and off from the menu by keyboard, and off in a new run.
  add_test(NAME window_listing_end_to_end
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/listing_end_to_end.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_listing_end_to_end PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

  # 允许上传 switched on and off from the menu by keyboard while serving, curl's PUT and
  # form taken; leaves a whole-screen screenshot with the menu open in the build folder.
  add_test(NAME window_upload_end_to_end
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/upload_end_to_end.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-upload-menu.png)
  set_tests_properties(window_upload_end_to_end PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

  # The window 二维码 opened from the menu by keyboard, its code read from the screen
  # by zbarimg, at 100 % (leaving its screenshot in the build folder) and at 150 %.
  add_test(NAME window_qr_code
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/qr_end_to_end.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-qr.png)
  add_test(NAME window_qr_code_150
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/qr_end_to_end.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_qr_code window_qr_code_150 PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  set_tests_properties(window_qr_code_150 PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=1.5")

  # The real program where only loopback is up, as with no network: the URL box, the
  # client log and the window 二维码 (leaving a screenshot of the whole screen in the
  # build folder), and the address serving. Needs root for the network namespace.
  add_test(NAME window_no_network
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/no_network_end_to_end.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-no-network.png)
  set_tests_properties(window_no_network PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

  # The real program closed while 40 downloads are in flight, round after round
  # (50 rounds, as in the script; a round takes about a second).
  add_test(NAME window_close_while_serving
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/close_while_serving.sh $<TARGET_FILE:lumivo> 50)
  set_tests_properties(window_close_while_serving PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)

  # The window with a screen reader's eyes and the keyboard alone: the accessible tree,
  # Up, Down and Enter, and a new start bringing back a window hidden in the tray.
  add_test(NAME window_keyboard_and_reader
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/keyboard_and_reader.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_keyboard_and_reader PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

  add_test(NAME install_layout
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/install_test.sh ${CMAKE_CURRENT_BINARY_DIR})

  # These check what the window shows at other scales and on a real display; the code
  # under them runs with the sanitizers in the unit and server tests, so the sanitizer
  # build leaves them to the plain one (label "nosanitize"). The close during
  # downloads stays in both: it ends threads the sanitizers should watch.
  set_tests_properties(test_window_qt_scale_1.5 test_window_qt_scale_2 window_end_to_end
    window_end_to_end_chinese_root window_popups_on_screen window_end_to_end_150
    window_listing_end_to_end window_upload_end_to_end window_qr_code window_qr_code_150 install_layout
    PROPERTIES LABELS nosanitize)
endif()

# What desktops find after `cmake --install`: the program, its icon in every size
# of the freedesktop icon theme, and the menu entry that starts it.
add_executable(lumivo_icon_export ${CMAKE_CURRENT_SOURCE_DIR}/resources/icon_export.cpp)
target_link_libraries(lumivo_icon_export PRIVATE lumivo_window_qt)
set(LUMIVO_ICON_THEME ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
add_custom_command(OUTPUT ${LUMIVO_ICON_THEME}/128x128/apps/lumivo.png ${LUMIVO_ICON_THEME}/256x256/apps/lumivo.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:lumivo_icon_export> ${LUMIVO_ICON_THEME}
  DEPENDS lumivo_icon_export
  COMMENT "Drawing the icon theme images")
add_custom_target(lumivo_icons ALL DEPENDS ${LUMIVO_ICON_THEME}/128x128/apps/lumivo.png)

include(GNUInstallDirs)
install(TARGETS lumivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${LUMIVO_ICON_THEME} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/lumivo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/org.example.lumivo.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# An unpacked program writes its skin library beside itself when it is missing; an
# installed one never writes into the system's folders, and finds the library its
# package put in LUMIVO_SKIN_FOLDER under its prefix (cmake/skin.cmake).
if(TARGET SkinLib)
  install(FILES $<TARGET_FILE:SkinLib> DESTINATION ${LUMIVO_SKIN_FOLDER} RENAME SkinLib.so)
endif()
include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/package.cmake)

if(LUMIVO_TESTS AND LUMIVO_SANITIZE STREQUAL "")
  # What scripts/release.sh left in dist/, checked by the "release" step of
  # scripts/test.sh (label "release"): the package's contents, the program unpacked
  # from it, on X and on Wayland, the package installed for an ordinary user and for
  # root, and the stripped exe under Wine.
  set(LUMIVO_DIST ${CMAKE_CURRENT_SOURCE_DIR}/dist)
  foreach(check package unpacked installed)
    add_test(NAME release_${check}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/${check}_test.sh ${LUMIVO_DIST} ${PROJECT_VERSION})
    set_tests_properties(release_${check} PROPERTIES LABELS release TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
  # Leaves a screenshot of the window on Wayland in the build folder.
  add_test(NAME release_wayland
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/wayland_test.sh ${LUMIVO_DIST} ${PROJECT_VERSION}
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-wayland.png)
  set_tests_properties(release_wayland PROPERTIES LABELS release TIMEOUT 300 SKIP_RETURN_CODE 77)
  add_test(NAME release_exe_wine
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/end_to_end.sh ${LUMIVO_DIST}/lumivo.exe)
  set_tests_properties(release_exe_wine PROPERTIES LABELS release TIMEOUT 600 SKIP_RETURN_CODE 77 RUN_SERIAL ON)
endif()

if(LUMIVO_TESTS AND TARGET SkinLib)
  # The skin library on a real application, off screen.
  file(GLOB SKIN_QT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/skin/qt/*.cpp)
  add_executable(test_skin_qt ${SKIN_QT_TESTS})
  target_include_directories(test_skin_qt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(test_skin_qt PRIVATE lumivo_engine lumivo_skin_core lumivo_test_support Qt6::Widgets gtest)
  add_test(NAME test_skin_qt COMMAND test_skin_qt)
  set_tests_properties(test_skin_qt PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

  # The real program's skin in a fresh folder, one with a library planted under the
  # skin library's name, one with a folder of that name, and a read-only one.
  add_test(NAME window_skin_end_to_end
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/qt/skin_end_to_end.sh $<TARGET_FILE:lumivo>
            $<TARGET_FILE:SkinLib> $<TARGET_FILE:planted_skin_library>)
  set_tests_properties(window_skin_end_to_end PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    LABELS nosanitize)
endif()

if(TARGET SkinLib)
  # Pictures of the window in every skin for the documentation; built on request only.
  add_executable(lumivo_skin_shot EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/tools/skin_shot/skin_shot.cpp)
  target_link_libraries(lumivo_skin_shot PRIVATE lumivo_window_qt)
endif()
