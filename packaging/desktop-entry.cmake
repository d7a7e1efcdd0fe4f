# Run at install time: writes the desktop entry with the launcher's full path
# in Exec (a desktop session's PATH does not always hold /usr/games) and
# installs it. The prefix is known only now (cmake --install --prefix); with
# DESTDIR staging the entry keeps the final prefix.
#
# Expects QUELM_DESKTOP_TEMPLATE and QUELM_DESKTOP_STAGING (set by install.cmake).
set(QUELM_LAUNCHER "${CMAKE_INSTALL_PREFIX}/games/quelm-skydrift")
# Exec is split at spaces and gives some characters a meaning: a path with
# spaces is quoted, one with the characters that would then need escaping is
# refused rather than written into an entry that starts something else.
if(QUELM_LAUNCHER MATCHES "[\"`$\\\\]")
  message(FATAL_ERROR "The install prefix ${CMAKE_INSTALL_PREFIX} holds a character "
    "a desktop entry's Exec line cannot carry plainly")
endif()
if(QUELM_LAUNCHER MATCHES "[ \t'><~|&;*?#()]")
  set(QUELM_LAUNCHER "\"${QUELM_LAUNCHER}\"")
endif()
# Installs into other places may run at the same time (a package being made
# while a test installs into a folder of its own): each destination writes its
# entry in a staging folder of its own.
string(MD5 QUELM_DESTINATION "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(QUELM_DESKTOP_STAGED "${QUELM_DESKTOP_STAGING}/${QUELM_DESTINATION}/quelm-skydrift.desktop")
configure_file("${QUELM_DESKTOP_TEMPLATE}" "${QUELM_DESKTOP_STAGED}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
  FILES "${QUELM_DESKTOP_STAGED}")
