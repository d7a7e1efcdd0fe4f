# Run by cpack on the staged package, after the install has stripped the
# programs: drops the .comment and .note sections too (compiler version
# strings), as Debian's own packages are stripped.
find_program(QUELM_OBJCOPY objcopy REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${QUELM_OBJCOPY}" --remove-section=.comment --remove-section=.note "${file}"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "objcopy could not strip ${file}")
    endif()
  endif()
endforeach()
