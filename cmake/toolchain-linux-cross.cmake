# Cross build for Linux on another processor with Debian's cross compiler, the
# programs run under Debian's user-mode emulator. The preset names the two
# that no rule derives: the compiler, by its triple (QUIL_CROSS_TRIPLE:
# aarch64-linux-gnu, arm-linux-gnueabihf), and the emulator
# (QUIL_CROSS_EMULATOR: qemu-aarch64-static, qemu-arm-static). The rest the
# compiler tells: the processor is the triple's first part, and musl's folder
# and the package's architecture follow from what the compiler prints.
set(CMAKE_SYSTEM_NAME Linux)
# The checks of the compiler read this file again, in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUIL_CROSS_TRIPLE QUIL_CROSS_EMULATOR)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${QUIL_CROSS_TRIPLE})
# Without the compiler or the emulator, the Debian package that holds it.
find_program(QUIL_CROSS_COMPILER ${QUIL_CROSS_TRIPLE}-g++)
if(NOT QUIL_CROSS_COMPILER)
  message(FATAL_ERROR "No cross compiler ${QUIL_CROSS_TRIPLE}-g++: install Debian's "
    "g++-${QUIL_CROSS_TRIPLE} (.ci/install all does)")
endif()
find_program(QUIL_CROSS_EMULATOR_PROGRAM ${QUIL_CROSS_EMULATOR})
if(NOT QUIL_CROSS_EMULATOR_PROGRAM)
  message(FATAL_ERROR "No emulator ${QUIL_CROSS_EMULATOR}, which runs the tests: install "
    "Debian's qemu-user-static (.ci/install all does)")
endif()
set(CMAKE_CXX_COMPILER ${QUIL_CROSS_TRIPLE}-g++)
set(CMAKE_C_COMPILER ${QUIL_CROSS_TRIPLE}-gcc)
# Debian keeps a cross target's own libraries apart, under /usr/<triple>.
set(CMAKE_FIND_ROOT_PATH /usr/${QUIL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests that run the target's own programs (the unit tests) run them so.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUIL_CROSS_EMULATOR} -L /usr/${QUIL_CROSS_TRIPLE})
