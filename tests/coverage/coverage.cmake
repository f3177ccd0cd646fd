# The coverage build counts what the run-time's code takes: in the programs,
# into a section of their own that the system's count writer hands over where
# no test sees it (doc/checks.md); in the unit tests, on the compiler's C
# library, as libgcov writes counts at exit.
if(QUIL_COVERAGE AND NOT QUIL_MUSL AND NOT WIN32)
  message(FATAL_ERROR "The coverage build counts the programs as the release builds them, on "
    "musl: configure it with QUIL_MUSL (the coverage preset does)")
endif()
set(QUIL_COUNTS_FOLDER ${PROJECT_BINARY_DIR}/coverage/runs)
function(quil_counted target)
  if(NOT QUIL_COVERAGE)
    return()
  endif()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(quil_c_library IN_LIST libraries)
    target_compile_options(${target} PRIVATE --coverage -fprofile-info-section=quil_counts)
  else()
    target_compile_options(${target} PRIVATE --coverage)
    target_link_options(${target} INTERFACE --coverage)
  endif()
endfunction()

# Each system's writer, and the calls that it is handed first.
if(QUIL_COVERAGE AND WIN32)
  add_library(quil_count_writer OBJECT ${CMAKE_CURRENT_LIST_DIR}/count_streams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/count_writer.cpp)
  set(QUIL_COUNT_WRITER_WRAPS -Wl,--wrap=_Exit)
elseif(QUIL_COVERAGE)
  add_library(quil_count_writer OBJECT ${CMAKE_CURRENT_LIST_DIR}/count_streams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/count_writer.cpp)
  set(QUIL_COUNT_WRITER_WRAPS -Wl,--wrap=_exit -Wl,--wrap=kill -Wl,--wrap=sigaction)
endif()
if(QUIL_COVERAGE)
  target_link_libraries(quil_count_writer PRIVATE quil_c_library)
  target_compile_definitions(quil_count_writer PRIVATE QUIL_COUNTS_FOLDER="${QUIL_COUNTS_FOLDER}")
endif()
function(quil_count_writer_in program)
  if(QUIL_COVERAGE)
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:quil_count_writer>)
    target_link_options(${program} PRIVATE ${QUIL_COUNT_WRITER_WRAPS})
  endif()
endfunction()
