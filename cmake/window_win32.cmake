# The Win32 control window (Windows): lumivo.exe with its icon, version
# information and manifest, the window tests and the end-to-end test under Wine.
enable_language(RC)

file(GLOB WINDOW_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/window/win32/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/window/win32/*.h)
add_library(lumivo_window_win32 STATIC ${WINDOW_WIN32_SOURCES})
target_link_libraries(lumivo_window_win32 PUBLIC lumivo_engine comctl32 shell32 ole32 uuid)
# Wide-character interfaces throughout: the system macros name the ...W functions.
target_compile_definitions(lumivo_window_win32 PRIVATE UNICODE _UNICODE)

# The icon is drawn from source at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LUMIVO_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/resources)
add_custom_command(
  OUTPUT ${LUMIVO_RESOURCES}/lumivo.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMIVO_RESOURCES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make_icon.py ${LUMIVO_RESOURCES}/lumivo.ico
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make_icon.py
  COMMENT "Drawing the program's icon")
add_custom_target(lumivo_icon DEPENDS ${LUMIVO_RESOURCES}/lumivo.ico)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/lumivo_version.h.in ${LUMIVO_RESOURCES}/lumivo_version.h)
set(LUMIVO_RC ${CMAKE_CURRENT_SOURCE_DIR}/resources/lumivo.rc)
set_source_files_properties(${LUMIVO_RC} PROPERTIES
  OBJECT_DEPENDS "${LUMIVO_RESOURCES}/lumivo.ico;${LUMIVO_RESOURCES}/lumivo_version.h;${CMAKE_CURRENT_SOURCE_DIR}/resources/lumivo.exe.manifest"
  INCLUDE_DIRECTORIES "${LUMIVO_RESOURCES};${CMAKE_CURRENT_SOURCE_DIR}/resources")

add_executable(lumivo WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/src/app/main_win.cpp ${LUMIVO_RC})
add_dependencies(lumivo lumivo_icon)
target_link_libraries(lumivo PRIVATE lumivo_window_win32)
target_link_options(lumivo PRIVATE -municode)

if(LUMIVO_TESTS)
  enable_testing()
  file(GLOB WINDOW_WIN32_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/*.cpp)
  # The tests carry the program's resources, so the window finds its icon as in the program.
  add_executable(test_window_win32 ${WINDOW_WIN32_TESTS} ${LUMIVO_RC})
  add_dependencies(test_window_win32 lumivo_icon)
  target_include_directories(test_window_win32 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${LUMIVO_RESOURCES})
  target_link_libraries(test_window_win32 PRIVATE lumivo_window_win32 lumivo_test_support gtest)
  # Windows need a display, and a Wine desktop on it: the script gives the test both.
  add_test(NAME test_window_win32
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/wine_on_display.sh $<TARGET_FILE:test_window_win32>)
  # Each brings up a display, a Wine prefix and a server pool of its own: alone, they
  # neither slow the engine's timing-bound tests nor each other.
  set_tests_properties(test_window_win32 PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 RUN_SERIAL ON)

  # The window in its skin at the densities of 100, 125, 150 and 200 % display scaling:
  # each run has Wine set to one of them.
  file(GLOB WINDOW_DPI_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32_dpi/*.cpp)
  add_executable(test_window_dpi ${WINDOW_DPI_TESTS} ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/window_fixture.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/main.cpp ${LUMIVO_RC})
  add_dependencies(test_window_dpi lumivo_icon SkinLib)
  target_include_directories(test_window_dpi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(test_window_dpi PRIVATE lumivo_window_win32 lumivo_test_support gtest)
  foreach(dpi 96 120 144 192)
    add_test(NAME test_window_dpi_${dpi}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/wine_on_display.sh $<TARGET_FILE:test_window_dpi>)
    set_tests_properties(test_window_dpi_${dpi} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL ON
      ENVIRONMENT "LUMIVO_WINE_DPI=${dpi}")
  endforeach()

  # Leaves a screenshot of the running window in the build folder.
  add_test(NAME window_end_to_end_win
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/end_to_end.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-win.png)
  set_tests_properties(window_end_to_end_win PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 RUN_SERIAL ON)
  # The same under a locale whose code page is not 936: the texts, the question on
  # closing and the Chinese file name still come through (the glyphs may lack a font there).
  add_test(NAME window_end_to_end_win_latin
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/end_to_end.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_end_to_end_win_latin PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
    RUN_SERIAL ON ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;LOCPATH=")
  # The program in folders whose names hold letters GBK lacks (German, Swedish, Korean, an
  # emoji): the web-root box shows their own names and it serves from there.
  add_test(NAME window_end_to_end_win_outside_gbk
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/end_to_end.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_end_to_end_win_outside_gbk PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
    RUN_SERIAL ON ENVIRONMENT "LUMIVO_SITE_FOLDER=Öffentlich/Hämtningar/Björn 한국 😀 share")
  # The folder listing switched on and off from the menu by keyboard, and off in a new run.
  add_test(NAME window_listing_end_to_end_win
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/listing_end_to_end.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_listing_end_to_end_win PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 RUN_SERIAL ON)
  # 允许上传 switched on and off from the menu by keyboard while serving: curl's form and
  # PUT, a same name and hostile names; leaves a screenshot with the menu open.
  add_test(NAME window_upload_end_to_end_win
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/upload_end_to_end.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-upload-win.png)
  set_tests_properties(window_upload_end_to_end_win PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 RUN_SERIAL ON)
  # The window 二维码 opened from the menu by keyboard, its code read from the screen
  # by zbarimg, at 96 dpi (leaving its screenshot in the build folder) and at 144 (150 %).
  add_test(NAME window_qr_code_win
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/qr_end_to_end.sh $<TARGET_FILE:lumivo>
            ${CMAKE_CURRENT_BINARY_DIR}/screenshot-qr-win.png)
  add_test(NAME window_qr_code_win_144
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/qr_end_to_end.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_qr_code_win window_qr_code_win_144 PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
    RUN_SERIAL ON)
  set_tests_properties(window_qr_code_win_144 PROPERTIES ENVIRONMENT "LUMIVO_WINE_DPI=144")
  # The keyboard alone: Up, Down and Enter, and a new start bringing back a window hidden
  # in the notification area.
  add_test(NAME window_keyboard_and_second_start_win
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/keyboard_and_second_start.sh $<TARGET_FILE:lumivo>)
  set_tests_properties(window_keyboard_and_second_start_win PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
    RUN_SERIAL ON)
  # A library planted under the skin library's name beside a copy of the program never
  # runs: the built one takes its place. The close of the idle program is timed there too.
  add_test(NAME window_planted_library_win
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/win32/planted_library.sh $<TARGET_FILE:lumivo>
            $<TARGET_FILE:SkinLib> $<TARGET_FILE:planted_skin_library>)
  set_tests_properties(window_planted_library_win PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL ON)
  # The real program closed while 40 downloads are in flight, round after round, with
  # one Wine server for all rounds (a round takes about 5 s).
  add_test(NAME window_close_while_serving_win
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/close_while_serving.sh $<TARGET_FILE:lumivo> 50)
  set_tests_properties(window_close_while_serving_win PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 RUN_SERIAL ON)
endif()
