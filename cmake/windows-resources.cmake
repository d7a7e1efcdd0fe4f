# The Windows program's resources: its icon (drawn by our own demo-content
enable_language(RC)
# generator, packed into an .ico) and its version information. The content is
# drawn by the generator built for this machine (QUELM_HOST_MAKE_DEMO_CONTENT,
# given by scripts/make-windows.sh): the same pictures the Linux build ships.
set(QUELM_HOST_MAKE_DEMO_CONTENT "" CACHE FILEPATH
  "quelm-make-demo-content built for the build machine")
if(NOT EXISTS "${QUELM_HOST_MAKE_DEMO_CONTENT}")
  message(FATAL_ERROR "QUELM_HOST_MAKE_DEMO_CONTENT must name the build machine's quelm-make-demo-content")
endif()
# Debian's Python, with PIL (python3-pil), as the end-to-end tests use it.
set(QUELM_PYTHON /usr/bin/python3 CACHE FILEPATH "Python 3 with PIL")
set(QUELM_CONTENT_DIR ${CMAKE_BINARY_DIR}/demo-content)
add_custom_command(OUTPUT ${QUELM_CONTENT_DIR}/quelm.ini
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUELM_CONTENT_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUELM_CONTENT_DIR}
  COMMAND ${QUELM_HOST_MAKE_DEMO_CONTENT} ${QUELM_CONTENT_DIR}
  DEPENDS ${QUELM_HOST_MAKE_DEMO_CONTENT}
  COMMENT "Drawing the demo content")
add_custom_target(quelm_demo_content ALL DEPENDS ${QUELM_CONTENT_DIR}/quelm.ini)

set(QUELM_WINDOWS_ICON ${CMAKE_BINARY_DIR}/packaging/quelm-skydrift.ico)
add_custom_command(OUTPUT ${QUELM_WINDOWS_ICON}
  COMMAND ${QUELM_PYTHON} ${CMAKE_SOURCE_DIR}/packaging/windows/make-icon.py
    ${QUELM_CONTENT_DIR} ${QUELM_WINDOWS_ICON}
  DEPENDS ${QUELM_CONTENT_DIR}/quelm.ini ${CMAKE_SOURCE_DIR}/packaging/windows/make-icon.py
  COMMENT "Packing the program's icon")
set(QUELM_WINDOWS_RESOURCES ${CMAKE_BINARY_DIR}/packaging/quelm-skydrift.rc)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/quelm-skydrift.rc.in
  ${QUELM_WINDOWS_RESOURCES} @ONLY)
set_source_files_properties(${QUELM_WINDOWS_RESOURCES} PROPERTIES
  OBJECT_DEPENDS ${QUELM_WINDOWS_ICON})
