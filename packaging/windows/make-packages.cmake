# Stages the Windows game's files and packs them into the zip and the NSIS
# installer. Run by the target quelm_windows_packages (cmake/windows-package.cmake).
foreach(required SOURCE_DIR BUILD_DIR DEPS CONTENT VERSION STRIP MAKENSIS ZIP OUT)
  if(NOT ${required})
    message(FATAL_ERROR "make-packages.cmake needs ${required}")
  endif()
endforeach()

set(stage ${BUILD_DIR}/packages-stage)
set(program_files ${stage}/program)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${program_files} ${OUT})

# The programs and the libraries they load, stripped of their symbols.
file(GLOB dlls ${DEPS}/bin/*.dll)
foreach(file ${BUILD_DIR}/quelm-skydrift.exe ${BUILD_DIR}/quelm-check-character.exe
    ${BUILD_DIR}/quelm-play-replay.exe ${dlls})
  get_filename_component(name ${file} NAME)
  execute_process(COMMAND ${STRIP} -o ${program_files}/${name} ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not strip ${file}")
  endif()
endforeach()

# README and the licences: the game's, then each library's as it ships it.
file(READ ${SOURCE_DIR}/README.md readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${program_files}/README.txt "${readme}")
file(READ ${SOURCE_DIR}/packaging/copyright licence)
set(licence "Quelm Skydrift\n\n${licence}\n")
foreach(library SDL2 SDL2_image SDL2_ttf SDL2_mixer freetype squish)
  file(GLOB texts ${DEPS}/share/licenses/${library}/*)
  foreach(text ${texts})
    file(READ ${text} body)
    string(APPEND licence "\n----------------------------------------------------------------------\n"
      "${library} (built from Debian's source package)\n\n${body}\n")
  endforeach()
endforeach()
string(APPEND licence "\nPortions of this software are copyright (C) The FreeType Project "
  "(www.freetype.org). All rights reserved.\n")
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${program_files}/LICENCE.txt "${licence}")

# The demo content without the desktop's icon pictures (the program carries
# its icon).
set(content_files ${stage}/content)
file(COPY ${CONTENT}/ DESTINATION ${content_files}
  PATTERN "quelm-skydrift*.png" EXCLUDE PATTERN "quelm-skydrift.bmp" EXCLUDE)

# The zip: one folder holding the program with its game folder beside it.
set(zip_root "${stage}/zip/Quelm Skydrift")
file(COPY ${program_files}/ DESTINATION "${zip_root}")
file(COPY ${content_files}/ DESTINATION "${zip_root}")
set(zip_file ${OUT}/quelm-skydrift-${VERSION}-windows-x64.zip)
file(REMOVE ${zip_file})
execute_process(COMMAND ${ZIP} -q -r -9 -X ${zip_file} "Quelm Skydrift"
  WORKING_DIRECTORY ${stage}/zip RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zip failed")
endif()

# The installer: the program's files and the content under "content". The
# uninstaller removes exactly the files and folders the installer made.
set(install_root ${stage}/installer)
file(COPY ${program_files}/ DESTINATION ${install_root})
file(COPY ${content_files}/ DESTINATION ${install_root}/content)
file(GLOB_RECURSE installed RELATIVE ${install_root} ${install_root}/*)
list(SORT installed)
set(install_lines "")
set(uninstall_lines "")
set(folders "")
foreach(path ${installed})
  get_filename_component(folder ${path} DIRECTORY)
  string(REPLACE "/" "\\" windows_path "${path}")
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND install_lines "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n"
    "  File \"/oname=$INSTDIR\\${windows_path}\" \"${install_root}/${path}\"\n")
  string(APPEND uninstall_lines "  Delete \"$INSTDIR\\${windows_path}\"\n")
  while(folder)
    list(APPEND folders ${folder})
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first, so each folder is empty when its turn comes.
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND uninstall_lines "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
file(WRITE ${stage}/install-files.nsh "${install_lines}")
file(WRITE ${stage}/uninstall-files.nsh "${uninstall_lines}")
set(setup_file ${OUT}/quelm-skydrift-${VERSION}-setup.exe)
execute_process(COMMAND ${MAKENSIS} -V2 -NOCD
  -DVERSION=${VERSION} -DSTAGE=${stage} -DOUTFILE=${setup_file}
  -DICON=${BUILD_DIR}/packaging/quelm-skydrift.ico -DLICENCE=${program_files}/LICENCE.txt
  ${SOURCE_DIR}/packaging/windows/installer.nsi RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "makensis failed")
endif()
foreach(package ${zip_file} ${setup_file})
  file(SIZE ${package} bytes)
  math(EXPR kib "${bytes} / 1024")
  message(STATUS "${package}: ${kib} KiB")
endforeach()
