# A cross build for a row of .ci/platforms: the preset names the system
# (QUIL_SYSTEM), the environment the architecture (QUIL_ARCH), and the row
# the compiler's triple and the emulator. The processor is the triple's
# first part; the rest the compiler tells.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUIL_SYSTEM QUIL_ARCH)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../.ci/platforms row
  REGEX "^${QUIL_SYSTEM} +${QUIL_ARCH} ")
if(NOT QUIL_ARCH OR NOT row)
  message(FATAL_ERROR "QUIL_ARCH='${QUIL_ARCH}' names no ${QUIL_SYSTEM} row of .ci/platforms: "
    "set it to the architecture of one")
endif()
string(REGEX REPLACE " +" ";" row "${row}")
list(GET row 2 triple)
list(GET row 3 emulator)
set(QUIL_CROSS_TRIPLE ${triple} CACHE INTERNAL "The compiler's triple")
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${triple})

# Without the compiler or the emulator, the Debian package that holds it.
find_program(QUIL_CROSS_COMPILER ${triple}-g++)
if(NOT QUIL_CROSS_COMPILER)
  message(FATAL_ERROR "No cross compiler ${triple}-g++: install Debian's package of it "
    "(.ci/install all does)")
endif()
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_C_COMPILER ${triple}-gcc)
if(QUIL_SYSTEM STREQUAL "windows")
  set(CMAKE_SYSTEM_NAME Windows)
  set(CMAKE_RC_COMPILER ${triple}-windres)
else()
  set(CMAKE_SYSTEM_NAME Linux)
  find_program(QUIL_CROSS_EMULATOR ${emulator})
  if(NOT QUIL_CROSS_EMULATOR)
    message(FATAL_ERROR "No emulator ${emulator}, which runs the tests: install Debian's "
      "qemu-user-static (.ci/install all does)")
  endif()
  # The tests that run the target's own programs (the unit tests) run them so.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUIL_CROSS_EMULATOR} -L /usr/${triple})
endif()
# Debian keeps a cross target's own libraries apart, under /usr/<triple>.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
