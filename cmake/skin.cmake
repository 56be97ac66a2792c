# The skin: the packer built for the build machine, the 33 packages made from
# resources/skins/, the skin library for this system, and both carried by the
# engine as byte arrays (SkinTable, SkinLibraryFile).
include(ExternalProject)

# The packer runs here, so it is built with this machine's compiler even when
# the rest is cross-compiled; it is its own small project for that reason.
set(SKIN_PACK_DIR ${CMAKE_BINARY_DIR}/skin_pack)
set(SKIN_PACK ${SKIN_PACK_DIR}/skin_pack${CMAKE_HOST_EXECUTABLE_SUFFIX})
ExternalProject_Add(skin_pack_host
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/skin_pack
  BINARY_DIR ${SKIN_PACK_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${SKIN_PACK})

# The skin format's reader and the package unpacker, shared by both libraries and the tests.
add_library(lumivo_skin_core STATIC
  src/skin/format/lzma_decoder.cpp
  src/skin/format/skin_format.cpp
  src/skin/format/skin_package.cpp)
target_include_directories(lumivo_skin_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
set_target_properties(lumivo_skin_core PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(SKIN_OUT ${CMAKE_BINARY_DIR}/skins)
file(MAKE_DIRECTORY ${SKIN_OUT})
set(SKIN_PACKAGES "")
foreach(n RANGE 1 33)
  string(LENGTH "${n}" digits)
  set(nn ${n})
  if(digits EQUAL 1)
    set(nn 0${n})
  endif()
  set(source ${CMAKE_SOURCE_DIR}/resources/skins/skin${nn}.txt)
  set(package ${SKIN_OUT}/skin${nn}.skn)
  add_custom_command(OUTPUT ${package}
    COMMAND ${SKIN_PACK} package ${source} ${package}
    DEPENDS ${source} ${SKIN_PACK} skin_pack_host
    COMMENT "Packing skin ${nn}")
  list(APPEND SKIN_PACKAGES ${package})
endforeach()
add_custom_command(OUTPUT ${SKIN_OUT}/skin_table.cpp
  COMMAND ${SKIN_PACK} table ${SKIN_OUT}/skin_table.cpp SkinTable ${SKIN_PACKAGES}
  DEPENDS ${SKIN_PACKAGES} ${SKIN_PACK} skin_pack_host)

# The library, in a folder of its own: the programs write their own copy beside themselves.
if(WIN32)
  add_library(SkinLib SHARED src/skin/library/skin_lib_win32.cpp)
  target_link_libraries(SkinLib PRIVATE lumivo_skin_core gdi32 user32 comctl32)
  target_link_options(SkinLib PRIVATE -s)
  set_target_properties(SkinLib PROPERTIES PREFIX "" OUTPUT_NAME SkinLib)
  set(SKIN_LIBRARY_READY ON)
else()
  find_package(Qt6 QUIET COMPONENTS Widgets)
  if(Qt6Widgets_FOUND)
    add_library(SkinLib SHARED src/skin/library/skin_lib_qt.cpp)
    target_link_libraries(SkinLib PRIVATE lumivo_skin_core Qt6::Widgets)
    # Carried inside the program: no debugging symbols.
    target_link_options(SkinLib PRIVATE -s)
    set_target_properties(SkinLib PROPERTIES PREFIX "" OUTPUT_NAME ".SkinLib" SUFFIX ".so")
    set(SKIN_LIBRARY_READY ON)
  endif()
endif()
if(SKIN_LIBRARY_READY)
  set_target_properties(SkinLib PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/skinlib
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/skinlib)
  set(SKIN_LIBRARY_FILE $<TARGET_FILE:SkinLib>)
  set(SKIN_LIBRARY_DEPENDS SkinLib $<TARGET_FILE:SkinLib>)
else()
  # Without Qt there is no library to carry; an empty file is carried and never written.
  set(SKIN_LIBRARY_FILE ${SKIN_OUT}/no_library)
  file(TOUCH ${SKIN_LIBRARY_FILE})
  set(SKIN_LIBRARY_DEPENDS "")
endif()
add_custom_command(OUTPUT ${SKIN_OUT}/skin_library_file.cpp
  COMMAND ${SKIN_PACK} bytes ${SKIN_OUT}/skin_library_file.cpp SkinLibraryFile ${SKIN_LIBRARY_FILE}
  DEPENDS ${SKIN_LIBRARY_DEPENDS} ${SKIN_PACK} skin_pack_host)

target_sources(lumivo_engine PRIVATE ${SKIN_OUT}/skin_table.cpp ${SKIN_OUT}/skin_library_file.cpp)

# Where an installed Linux program's package puts the skin library, under the
# program's prefix: a private folder in the system's library folder for this
# architecture (lib/x86_64-linux-gnu/lumivo on Debian), not among the commands.
if(NOT WIN32)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(LUMIVO_SKIN_FOLDER lib/${CMAKE_LIBRARY_ARCHITECTURE}/lumivo)
  else()
    set(LUMIVO_SKIN_FOLDER lib/lumivo)
  endif()
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/skin/skin_posix.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS LUMIVO_SKIN_FOLDER="${LUMIVO_SKIN_FOLDER}")
endif()
