# What an installation holds beside the programs, and the Debian package CPack makes of it
# (./scripts/package). Paths are relative to the prefix, /usr in the package.
include(GNUInstallDirs)

install(TARGETS pixhoard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(_resources ${PROJECT_SOURCE_DIR}/resources)
install(FILES ${_resources}/desktop/org.pixhoard.Pixhoard.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_resources}/desktop/org.pixhoard.Pixhoard.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_resources}/forms/glyphs/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME pixhoard.svg)
# bash-completion loads a command's file by the command's name; the one file serves both programs.
foreach(_program pixhoard pixhoard-service)
  install(FILES ${_resources}/completions/pixhoard.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${_program})
  install(FILES ${_resources}/completions/${_program}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endforeach()
install(FILES ${_resources}/completions/_pixhoard DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
# The package's name, not the project's: Debian looks for /usr/share/doc/pixhoard.
install(FILES ${_resources}/package/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pixhoard)
set(_changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${_changelog} COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
                   COMMAND sh -c "gzip -9nc '${_resources}/package/changelog' > '${_changelog}'"
                   DEPENDS ${_resources}/package/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pixhoard)

# The manual pages are written in scdoc and made at build time, compressed as Debian installs them.
find_program(SCDOC_PROGRAM scdoc)
if(SCDOC_PROGRAM)
  set(_pages)
  foreach(_page pixhoard pixhoard-service)
    set(_source ${_resources}/man/${_page}.1.scd)
    set(_page_file ${CMAKE_BINARY_DIR}/man/${_page}.1)
    add_custom_command(OUTPUT ${_page_file} ${_page_file}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND sh -c "'${SCDOC_PROGRAM}' < '${_source}' > '${_page_file}'"
                       COMMAND sh -c "gzip -9nc '${_page_file}' > '${_page_file}.gz'"
                       DEPENDS ${_source} VERBATIM)
    list(APPEND _pages ${_page_file} ${_page_file}.gz)
    install(FILES ${_page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${_pages})
else()
  message(STATUS "scdoc not found: no manual pages (Debian package scdoc)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixhoard)
set(CPACK_PACKAGE_VENDOR "The Pixhoard developers")
set(CPACK_PACKAGE_CONTACT "The Pixhoard developers <packages@pixhoard.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen capture, annotation and link sharing")
set(CPACK_PACKAGE_DESCRIPTION
    "Pixhoard lives in the tray. A hot key captures an area chosen with a loupe, the\n whole screen or a window; the picture opens in an editor for arrows, text,\n counters and blurs, and one click publishes it to a file-sharing service, an\n FTP server or a cloud disk, the link landing on the clipboard. It also records\n the screen as video and includes a local upload service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pixhoard.org/")
# Libraries come from the binaries' own links; the programs Pixhoard starts are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, p7zip-full, python3, python3-pyftpdlib, qt6-svg-plugins | libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gifsicle, qt6-image-formats-plugins, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
