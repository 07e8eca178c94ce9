# Man pages, documentation, examples and the Debian package.
#
# Included from the top CMakeLists.txt after the program directories, so the program targets
# are known here.
#
#   cmake --install build --prefix /usr/local    install from source
#   cd build && cpack -G DEB                      build talwick_<version>_<arch>.deb

# Both programs ship as one package named talwick, so the documentation goes to
# share/doc/talwick rather than share/doc/<project>. A directory given on the command line
# (-DCMAKE_INSTALL_DOCDIR=...) is left alone.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/talwick")
endif()

set(FIDOTOOLS_PROGRAMS talwick morvane talwick-stats)

# ---------------------------------------------------------------------------------------------
# Man pages, section 1, compressed as Debian expects when gzip is at hand.

find_program(FIDOTOOLS_GZIP gzip)
mark_as_advanced(FIDOTOOLS_GZIP)
set(FIDOTOOLS_MAN_PAGES)
foreach(program IN LISTS FIDOTOOLS_PROGRAMS)
  set(page "${PROJECT_SOURCE_DIR}/man/${program}.1")
  if(NOT EXISTS "${page}")
    message(WARNING "man/${program}.1 is missing; the ${program} man page is not installed")
    continue()
  endif()
  if(FIDOTOOLS_GZIP)
    set(packed "${PROJECT_BINARY_DIR}/man/${program}.1.gz")
    add_custom_command(OUTPUT "${packed}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
      COMMAND "${FIDOTOOLS_GZIP}" -9 -n -c "${page}" > "${packed}"
      DEPENDS "${page}"
      COMMENT "Compressing man page ${program}.1"
      VERBATIM)
    list(APPEND FIDOTOOLS_MAN_PAGES "${packed}")
  else()
    list(APPEND FIDOTOOLS_MAN_PAGES "${page}")
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${FIDOTOOLS_MAN_PAGES})
install(FILES ${FIDOTOOLS_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# ---------------------------------------------------------------------------------------------
# TALWICK.DOC, the file talwick's help screen points at: talwick(1) as plain text (no bold, no
# underline, no hyphenation), made from the man page so that the two never differ.

find_program(FIDOTOOLS_GROFF groff)
mark_as_advanced(FIDOTOOLS_GROFF)
set(FIDOTOOLS_PLAIN_MANUAL "${PROJECT_BINARY_DIR}/doc/TALWICK.DOC")
if(FIDOTOOLS_GROFF AND EXISTS "${PROJECT_SOURCE_DIR}/man/talwick.1")
  add_custom_command(OUTPUT "${FIDOTOOLS_PLAIN_MANUAL}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/doc"
    COMMAND "${FIDOTOOLS_GROFF}" -man -Tascii -rLL=78n -rHY=0 -P-cbou
            "${PROJECT_SOURCE_DIR}/man/talwick.1" > "${FIDOTOOLS_PLAIN_MANUAL}"
    DEPENDS "${PROJECT_SOURCE_DIR}/man/talwick.1"
    COMMENT "Writing TALWICK.DOC from talwick.1"
    VERBATIM)
  add_custom_target(plain_manual ALL DEPENDS "${FIDOTOOLS_PLAIN_MANUAL}")
  install(FILES "${FIDOTOOLS_PLAIN_MANUAL}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
else()
  message(WARNING "groff is missing: TALWICK.DOC is not made or installed")
endif()

# ---------------------------------------------------------------------------------------------
# The changelog of the package, compressed as Debian expects when gzip is at hand.

if(FIDOTOOLS_GZIP)
  set(FIDOTOOLS_CHANGELOG "${PROJECT_BINARY_DIR}/doc/changelog.gz")
  add_custom_command(OUTPUT "${FIDOTOOLS_CHANGELOG}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/doc"
    COMMAND "${FIDOTOOLS_GZIP}" -9 -n -c "${PROJECT_SOURCE_DIR}/CHANGELOG" > "${FIDOTOOLS_CHANGELOG}"
    DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG"
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS "${FIDOTOOLS_CHANGELOG}")
  install(FILES "${FIDOTOOLS_CHANGELOG}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
else()
  install(FILES "${PROJECT_SOURCE_DIR}/CHANGELOG" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
    RENAME changelog)
endif()

# ---------------------------------------------------------------------------------------------
# The licence as the package's copyright file (share/doc/talwick/copyright), made from LICENSE.

set(FIDOTOOLS_COPYRIGHT "${PROJECT_BINARY_DIR}/doc/copyright")
add_custom_command(OUTPUT "${FIDOTOOLS_COPYRIGHT}"
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          -DOUTPUT=${FIDOTOOLS_COPYRIGHT} -P ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake
  DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/cmake/copyright.cmake"
  COMMENT "Writing the copyright file from LICENSE"
  VERBATIM)
add_custom_target(copyright_file ALL DEPENDS "${FIDOTOOLS_COPYRIGHT}")
install(FILES "${FIDOTOOLS_COPYRIGHT}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# ---------------------------------------------------------------------------------------------
# README and the examples: the sample log, the demo, the nightly job and whatever else the
# examples directory holds (the sample user file maker among it). Scripts keep their
# executable bit.

install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples"
  USE_SOURCE_PERMISSIONS
  PATTERN ".*" EXCLUDE
  PATTERN "*~" EXCLUDE
  PATTERN "*.swp" EXCLUDE)

# ---------------------------------------------------------------------------------------------
# The Debian package.

set(FIDOTOOLS_MAINTAINER "talwick maintainers <talwick@localhost>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "talwick")
set(CPACK_PACKAGE_VENDOR "talwick maintainers")
set(CPACK_PACKAGE_CONTACT "${FIDOTOOLS_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VERSION_MAJOR "${PROJECT_VERSION_MAJOR}")
set(CPACK_PACKAGE_VERSION_MINOR "${PROJECT_VERSION_MINOR}")
set(CPACK_PACKAGE_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "talwick")
set(CPACK_PACKAGE_CHECKSUM "SHA256")
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "echo area usage counter, last-area resetter and usage history for FidoNet BBS")
set(CPACK_PACKAGE_DESCRIPTION
    "Nightly batch tools for the sysop of a FidoNet-style bulletin board:\n\
talwick, morvane and their companion talwick-stats.\n\
\n\
talwick reads the board's activity log (Opus, Maximus, BinkleyTerm style) and\n\
counts how often each message (echo) area is read: at most once per caller\n\
session, never the sysop's own sessions. The counts are carried from run to\n\
run in a small data file (TALWICK.DAT, the previous one kept as TALWICK.BAK)\n\
and a report sorted by area name is written (TALWICK.RPT).\n\
\n\
morvane resets the last message area (and on request the last file area)\n\
remembered for each caller in the Maximus 1.02 user file USER.BBS, keeping the\n\
old file as USER.BAK, so the board logs a fresh area entry for talwick to\n\
count. It can limit itself to the callers of today and yesterday and append\n\
a start and a summary line to the board's log.\n\
\n\
Both programs take their settings from command-line switches, never replace\n\
a file half-way, and are meant to be run from cron.\n\
\n\
talwick-stats keeps every area entry talwick counts in an SQLite history and\n\
answers questions of it over any period: the most read areas, the areas\n\
nobody read, the trend by month, the hours and weekdays of use, as text, CSV\n\
or JSON, and makes a bulletin for the callers and a web page of the most\n\
read areas.")

set(CPACK_DEBIAN_PACKAGE_NAME "talwick")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FIDOTOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "comm")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

find_program(FIDOTOOLS_DPKG dpkg)
mark_as_advanced(FIDOTOOLS_DPKG)
if(FIDOTOOLS_DPKG)
  execute_process(COMMAND "${FIDOTOOLS_DPKG}" --print-architecture
    OUTPUT_VARIABLE FIDOTOOLS_DEB_ARCH
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(FIDOTOOLS_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${FIDOTOOLS_DEB_ARCH}")
endif()

# The dependencies: the C library, the C++ runtime and SQLite (talwick-stats), with the
# versions the binaries need when dpkg-shlibdeps can work them out.
find_program(FIDOTOOLS_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(FIDOTOOLS_DPKG_SHLIBDEPS)
if(FIDOTOOLS_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libsqlite3-0")
endif()

include(CPack)
