# `make package`: a Debian package of the installed files, its library
# dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SILENT_PACKAGE})
set(CPACK_PACKAGE_VERSION ${SILENT_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${SILENT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audio-visual intro with a software-rendered 3D scene")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small intro in the demo tradition: it plays its own module music and
draws a textured extruded logo, a lit planet, a sky sphere and a ring of
dots with motion trails at 20 frames per second, with white flashes and
typewriter text lines cued by the music. All transformation, depth
sorting and polygon filling is the program's own code, on SDL 1.2.
.
It runs full screen or in a window, with or without sound, and can
render itself to a video file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SILENT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
