# Every package is made with one date, that of the newest entry of the Debian
# changelog, as Debian's own tools take it: files in a package otherwise carry
# the time they were built, and the same source packaged twice would differ.
# CPack reads the date from the environment when it runs, so the
# configuration it includes for every package sets it there; the strip it runs
# reads it too, and writes it into a Windows program's header in place of the
# time of stripping.
set(changelog_file ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_file})
file(STRINGS ${changelog_file} trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES "^ -- [^\n]*>  ([^\n]+)$")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry's last line has no date")
endif()
execute_process(COMMAND date -d ${CMAKE_MATCH_1} +%s OUTPUT_VARIABLE source_date_epoch
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE}
  CONTENT "set(ENV{SOURCE_DATE_EPOCH} @source_date_epoch@)\n" @ONLY)
