# The Windows packages (scripts/make-windows.sh builds the target
# quelm_windows_packages): a zip holding the program, its DLLs, the pack
# checker, the replay player, the demo content beside them, README and
# licence; and an NSIS installer of the same files with the demo content in
# "content", from which each user's game folder is filled on the first start.
set(QUELM_WINDOWS_DEPS "" CACHE PATH "the dependency cache of scripts/windows-deps.sh")
find_program(QUELM_MAKENSIS makensis)
find_program(QUELM_ZIP zip)
add_custom_target(quelm_windows_packages
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DDEPS=${QUELM_WINDOWS_DEPS} -DCONTENT=${QUELM_CONTENT_DIR}
    -DVERSION=${PROJECT_VERSION} -DSTRIP=${CMAKE_STRIP} -DMAKENSIS=${QUELM_MAKENSIS}
    -DZIP=${QUELM_ZIP} -DOUT=${CMAKE_SOURCE_DIR}/build-windows/packages
    -P ${CMAKE_SOURCE_DIR}/packaging/windows/make-packages.cmake
  DEPENDS quelm-skydrift quelm-check-character quelm-play-replay quelm_demo_content
  COMMENT "Packing the zip and the installer" VERBATIM)
