# End-to-end tests on Linux: the engine serving a real folder to curl, aria2c,
# ffprobe, wget and Chromium.
add_executable(lumivo_test_server ${CMAKE_CURRENT_SOURCE_DIR}/tools/serve_main.cpp)
target_link_libraries(lumivo_test_server PRIVATE lumivo_engine)

add_test(NAME curl_download COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/curl_test.sh $<TARGET_FILE:lumivo_test_server>)
add_test(NAME chromium_site COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/chromium_test.sh $<TARGET_FILE:lumivo_test_server>)
add_test(NAME ranges COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/ranges_test.sh $<TARGET_FILE:lumivo_test_server>)
add_test(NAME chromium_text_video
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/chromium_text_video_test.sh $<TARGET_FILE:lumivo_test_server>)
add_test(NAME validators COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/validators_test.sh $<TARGET_FILE:lumivo_test_server>)
add_test(NAME answers COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/answers_test.sh $<TARGET_FILE:lumivo_test_server>)
add_test(NAME descriptor_limit COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/descriptor_limit_test.sh $<TARGET_FILE:lumivo_test_server>)
# Leaves a screenshot of the listing as a phone shows it in the build folder.
add_test(NAME listing_chromium_phone
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/listing_chromium_test.sh $<TARGET_FILE:lumivo_test_server>
          ${CMAKE_BINARY_DIR}/screenshot-listing-phone.png)
add_test(NAME gallery COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/gallery_test.sh $<TARGET_FILE:lumivo_test_server>)
# Leaves screenshots of the grid and of the listing in dark mode in the build folder.
add_test(NAME gallery_chromium_phone
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/gallery_chromium_test.sh $<TARGET_FILE:lumivo_test_server>
          ${CMAKE_BINARY_DIR}/screenshot-gallery-grid.png ${CMAKE_BINARY_DIR}/screenshot-gallery-dark.png)
set_tests_properties(gallery gallery_chromium_phone PROPERTIES TIMEOUT 300)
# A sanitizer build's server takes minutes over 5 GiB of checksums; its memory checks
# of the archive's records are the same on the small archives and in test_zip.
if(LUMIVO_SANITIZE)
  set_tests_properties(gallery PROPERTIES ENVIRONMENT LUMIVO_SMALL_ARCHIVES_ONLY=1)
endif()
set_tests_properties(curl_download chromium_site ranges chromium_text_video validators answers listing_chromium_phone PROPERTIES TIMEOUT 300)
set_tests_properties(descriptor_limit PROPERTIES TIMEOUT 600)
add_test(NAME upload_curl COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/upload_test.sh $<TARGET_FILE:lumivo_test_server>)
set_tests_properties(upload_curl PROPERTIES TIMEOUT 300)
add_test(NAME upload_full_disk
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/upload_full_disk_test.sh $<TARGET_FILE:lumivo_test_server>)
set_tests_properties(upload_full_disk PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
# tus-js-client (npm, pinned) through a proxy that cuts the connection once; npm's
# packages are kept in the build folder between runs.
add_test(NAME tus_client
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/tus_client_test.sh $<TARGET_FILE:lumivo_test_server>
          ${CMAKE_BINARY_DIR}/npm-cache/tus-client)
set_tests_properties(tus_client PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
# The upload page in Chromium as a phone: the script through a proxy that cuts one
# PATCH, the form without it, the drop box; leaves a screenshot in the build folder.
add_test(NAME upload_page_phone
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/system/upload_page_chromium_test.sh $<TARGET_FILE:lumivo_test_server>
          ${CMAKE_BINARY_DIR}/npm-cache/puppeteer ${CMAKE_BINARY_DIR}/screenshot-upload-phone.png)
set_tests_properties(upload_page_phone PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
