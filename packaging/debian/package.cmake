# The Debian package, built by CPack's DEB generator from the install rules:
# the changelog, the licence as a machine-readable copyright file and the
# lintian override go in beside the program and its manual page. They are
# Debian's files, a component of their own that only the package installs: an
# install elsewhere (cmake --install) takes the program and the manual alone.
set(debian ${CMAKE_CURRENT_LIST_DIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian}/changelog
  ${PROJECT_SOURCE_DIR}/LICENSE)

# The newest changelog entry names the package's version and its maintainer;
# its version is the project's, with the Debian revision after it.
file(READ ${debian}/changelog changelog)
if(NOT changelog MATCHES "^([a-z0-9.+-]+) \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/debian/changelog: the first line names no package and version")
endif()
set(changelog_package ${CMAKE_MATCH_1})
set(changelog_version ${CMAKE_MATCH_2})
string(REGEX MATCH "^${PROJECT_VERSION}-([0-9]+)$" upstream_and_revision ${changelog_version})
if(NOT changelog_package STREQUAL PROJECT_NAME OR NOT upstream_and_revision)
  message(FATAL_ERROR "packaging/debian/changelog: its newest entry is for ${changelog_package} "
                      "${changelog_version}, not for a revision of ${PROJECT_NAME} ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_1})
if(NOT changelog MATCHES "\n -- ([^\n]+ <[^>\n]+>)  ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry names no maintainer")
endif()
set(CPACK_PACKAGE_CONTACT ${CMAKE_MATCH_1})

set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9 -n -c ${debian}/changelog > ${changelog_gz}
  DEPENDS ${debian}/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})

# The copyright file states the licence of LICENSE in the form Debian's tools
# read: the holders from its copyright line, and its text after that line,
# each line indented by a blank and each empty one a lone full stop.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence's text")
endif()
set(QUIL_COPYRIGHT ${CMAKE_MATCH_1})
set(QUIL_MAINTAINER ${CPACK_PACKAGE_CONTACT})
string(REPLACE "\n" "\n " QUIL_LICENSE_TEXT " ${CMAKE_MATCH_2}")
string(REPLACE "\n \n" "\n .\n" QUIL_LICENSE_TEXT "${QUIL_LICENSE_TEXT}")
configure_file(${debian}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

install(FILES ${changelog_gz} ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${debian}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME ${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
# One package of everything: the install of every component but Debian's, then
# Debian's.
set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ALL /
  ${PROJECT_BINARY_DIR} ${PROJECT_NAME} debian /)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# CPack names the machine's own architecture; a cross build's is its row's
# in .ci/platforms.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUIL_ARCH})
endif()
# What follows the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The program makes one record on the heap, an integer and a reference to a
record, reaches it through two nullable references, changes it through each
of them and links it to itself. After each step it writes the integer as an
11-character field, all seven on one line: first whatever the new storage
held, then 37, 37, 37, 48, 48 and 48, since a value stored through one
reference is read back through the other and through the record's own link.
.
It stands on a small run-time of its own: start-up and shutdown in a fixed
order, unbuffered standard output, a heap allocator whose limit
QUIL_MEMORY_LIMIT sets, and run-time errors, processor faults and stack
overflow among them, each reported on standard error with exit status 1.")
# A static program needs no shared library, and dpkg-shlibdeps, finding no
# dynamic section to read, would only warn.
if(NOT QUIL_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
