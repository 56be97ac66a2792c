# The Debian package of the Linux program, made with `cpack -G DEB` from the install
# rules (scripts/release.sh runs it): the program with its skin library, icons,
# menu entry, AppStream metadata and manual page, a copyright file, a short
# changelog, and a post-install step that lets the program listen on port 80
# without root.
set(LUMIVO_DEBIAN ${CMAKE_CURRENT_SOURCE_DIR}/resources/debian)

# lumivo_gzip(NAME PACKED): resources/debian/NAME compressed into PACKED, as Debian
# keeps a native package's changelog and its manual pages: without a time stamp.
function(lumivo_gzip name packed)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/debian
    COMMAND gzip -9nc ${LUMIVO_DEBIAN}/${name} > ${packed}
    DEPENDS ${LUMIVO_DEBIAN}/${name}
    COMMENT "Compressing ${name} for the package")
endfunction()
set(LUMIVO_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
set(LUMIVO_MANUAL ${CMAKE_CURRENT_BINARY_DIR}/debian/lumivo.1.gz)
lumivo_gzip(changelog ${LUMIVO_CHANGELOG})
lumivo_gzip(lumivo.1 ${LUMIVO_MANUAL})
add_custom_target(lumivo_package_docs ALL DEPENDS ${LUMIVO_CHANGELOG} ${LUMIVO_MANUAL})
install(FILES ${LUMIVO_DEBIAN}/copyright ${LUMIVO_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumivo)
install(FILES ${LUMIVO_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Packing installs what is built without building the tests first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lumivo developers <lumivo@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack indents the lines after the first itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "static-file web server with a desktop control window
Lumivo serves one folder over HTTP/1.1 to browsers on the local network. Type
a port, pick a folder and press 启动 in its window; the window shows the
address to open from a phone or another computer and logs every client.
.
Every label of the window is Chinese, so the package brings a Chinese font.")
# The libraries come from what the program and its skin library really link. Two more:
# every label is Chinese, and without a CJK font they all show as boxes, so WenQuanYi
# Micro Hei (or another CJK font) comes along; setcap gives the program port 80.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei, libcap2-bin, qt6-translations-l10n")
# On a Wayland desktop (Debian's default) the window goes through XWayland without
# Qt's Wayland plugin; with it, it runs there natively.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${LUMIVO_DEBIAN}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
