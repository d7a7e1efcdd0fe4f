# Installs the game the way a Debian game lives: the launcher under games/, the
# program under lib/games/, the demo content under share/games/, a desktop
# entry and an icon.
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
  PATTERN "quelm-skydrift.png" EXCLUDE PATTERN "quelm-skydrift.bmp" EXCLUDE)
install(FILES ${QUELM_CONTENT_DIR}/quelm-skydrift.png
  DESTINATION share/icons/hicolor/64x64/apps)

# The desktop entry is written at install time, when the prefix is known.
install(CODE "
  set(QUELM_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/quelm-skydrift.desktop.in\")
  set(QUELM_DESKTOP_STAGING \"${CMAKE_BINARY_DIR}/packaging/install\")
")
install(SCRIPT packaging/desktop-entry.cmake)
