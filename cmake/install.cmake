# Installs the game the way a Debian game lives: the launcher under games/, the
# program under lib/games/, the demo content under share/games/, a desktop
# entry with its icons, AppStream metadata, manual pages and the copyright.
include(GNUInstallDirs)

set(QUELM_CONTENT_DIR ${CMAKE_BINARY_DIR}/demo-content)
add_custom_command(OUTPUT ${QUELM_CONTENT_DIR}/quelm.ini
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUELM_CONTENT_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUELM_CONTENT_DIR}
  COMMAND quelm-make-demo-content ${QUELM_CONTENT_DIR}
  DEPENDS quelm-make-demo-content
  COMMENT "Drawing the demo content")
add_custom_target(quelm_demo_content ALL DEPENDS ${QUELM_CONTENT_DIR}/quelm.ini)

set(QUELM_LIBEXEC_DIR lib/games/quelm-skydrift)
set(QUELM_SHARE_DIR share/games/quelm-skydrift)
configure_file(${CMAKE_SOURCE_DIR}/packaging/quelm-skydrift.in
  ${CMAKE_BINARY_DIR}/packaging/quelm-skydrift @ONLY)

install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/quelm-skydrift DESTINATION games)
install(TARGETS quelm-skydrift DESTINATION ${QUELM_LIBEXEC_DIR})
install(TARGETS quelm-check-character DESTINATION games)
# The icons are the desktop's, not the game's: they go to the icon theme.
install(DIRECTORY ${QUELM_CONTENT_DIR}/ DESTINATION ${QUELM_SHARE_DIR}
  PATTERN "quelm-skydrift*.png" EXCLUDE PATTERN "quelm-skydrift.bmp" EXCLUDE)
foreach(size 48 64 128 256)
  install(FILES ${QUELM_CONTENT_DIR}/quelm-skydrift-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME quelm-skydrift.png)
endforeach()

# The character previewer is being written beside the game; its manual page
# goes in with the program, so the page never describes a missing one.
set(QUELM_MAN_PAGES quelm-skydrift quelm-check-character)
if(TARGET quelm-view-character)
  install(TARGETS quelm-view-character DESTINATION games)
  list(APPEND QUELM_MAN_PAGES quelm-view-character)
endif()
install(TARGETS quelm-play-replay DESTINATION games)
list(APPEND QUELM_MAN_PAGES quelm-play-replay)
# Manual pages and the changelog are installed compressed, without a name or
# time stamp in the gzip header, so a rebuild gives the same bytes.
find_program(QUELM_GZIP gzip REQUIRED)
function(quelm_gzip source output)
  get_filename_component(name ${source} NAME)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
    COMMAND ${QUELM_GZIP} -9nf ${folder}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}" VERBATIM)
endfunction()
set(QUELM_GZIPPED)
foreach(page ${QUELM_MAN_PAGES})
  quelm_gzip(${CMAKE_SOURCE_DIR}/packaging/man/${page}.6 ${CMAKE_BINARY_DIR}/packaging/man/${page}.6.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/man/${page}.6.gz DESTINATION share/man/man6)
  list(APPEND QUELM_GZIPPED ${CMAKE_BINARY_DIR}/packaging/man/${page}.6.gz)
endforeach()
# The package is native (the project makes it itself): its changelog is
# changelog.gz, and its newest entry names the version being built.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog)
file(STRINGS packaging/changelog QUELM_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUELM_CHANGELOG_TOP MATCHES "^quelm-skydrift \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog has no entry for version ${PROJECT_VERSION} at the top")
endif()
quelm_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/doc/changelog.gz)
list(APPEND QUELM_GZIPPED ${CMAKE_BINARY_DIR}/packaging/doc/changelog.gz)
add_custom_target(quelm_gzipped_docs ALL DEPENDS ${QUELM_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/packaging/doc/changelog.gz packaging/copyright
  DESTINATION share/doc/quelm-skydrift)

install(FILES packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME quelm-skydrift)
install(FILES packaging/org.quelmskydrift.skydrift.metainfo.xml DESTINATION share/metainfo)

# The desktop entry is written at install time, when the prefix is known.
install(CODE "
  set(QUELM_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/quelm-skydrift.desktop.in\")
  set(QUELM_DESKTOP_STAGING \"${CMAKE_BINARY_DIR}/packaging/install\")
")
install(SCRIPT packaging/desktop-entry.cmake)
