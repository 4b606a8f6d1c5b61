# The release packages (make dist), built by CPack from the install rules:
# on Windows a zip of brevane.exe, README.txt and LICENSE.txt; elsewhere a
# Debian package of the program, its manual page, the README and the
# licence.  Their version is the project's.
set(CPACK_PACKAGE_NAME brevane)
set(CPACK_PACKAGE_VENDOR "the brevane developers")
set(CPACK_PACKAGE_CONTACT "${BREVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts ABC music notation into Capella score files")
# The long description as the .deb shows it, in lines of at most 80
# characters.
set(CPACK_PACKAGE_DESCRIPTION
  "brevane reads a text file in ABC music notation, which may hold several
tunes, and writes one binary score file (.cap) for the Capella notation
program beside it. Released under the MIT licence.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_CURRENT_SOURCE_DIR}/dist CACHE PATH "Where make dist puts the packages")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME brevane-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # brevane_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_LICENSE MIT)
  # The C++ runtime is linked in (BREVANE_STATIC_RUNTIME): the program needs
  # the C library only, whose version dpkg-shlibdeps finds where it is
  # installed (Debian's package dpkg-dev).
  find_program(BREVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(BREVANE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  endif()
endif()

include(CPack)
