# The Debian package: `cpack -G DEB` in a build folder (scripts/make-deb.sh
# makes a stripped release build and runs it). It holds what install.cmake
# installs, under /usr, whatever prefix the build folder was configured with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelm-skydrift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quelm Skydrift developers")
set(CPACK_PACKAGE_CONTACT "Quelm Skydrift developers <quelm-skydrift@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-fighter aerial action game")
# Lines of at most 80 characters, as a terminal shows them; an empty line
# starts a paragraph.
set(CPACK_PACKAGE_DESCRIPTION [[
Two fighters float in a shaft of air before an endlessly scrolling sky.
Each is steered by accumulated velocity: a held direction key adds a little
speed every frame and nothing slows you down but the walls. Strike with four
attacks, taunt, and shove the other fighter away, while round obstacles rise
past you and cost health when they touch.

Fighter 2 is a second player at the same keyboard, the computer, or a remote
player over TCP. Two demo characters are included, and quelm-check-character
explains what the game makes of a character pack. Every match is recorded,
and quelm-play-replay plays it again.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/strip-notes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from what the programs link (dpkg-shlibdeps);
# the fonts are found at run time through fontconfig: the health bar asks for
# Courier (URW's Nimbus Mono PS answers it) and the menu's face falls back to
# fontconfig's default sans, DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
