# Cross build for Linux on another processor with Debian's cross compiler, the
# programs run under Debian's user-mode emulator. The preset names the
# processor in QUIL_CROSS_PROCESSOR (as uname -m names it: aarch64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUIL_CROSS_PROCESSOR})
set(triple ${QUIL_CROSS_PROCESSOR}-linux-gnu)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_C_COMPILER ${triple}-gcc)
# Debian keeps a cross target's own libraries apart, under /usr/<triple>.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests that run the target's own programs (the unit tests) run them so.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${QUIL_CROSS_PROCESSOR}-static -L /usr/${triple})
