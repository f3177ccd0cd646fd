# Cross build for Windows with Debian's MinGW-w64 compiler; the preset names
# the target in QUIL_MINGW_TARGET (x86_64-w64-mingw32 or i686-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
# The processor as the compiler names it, which names its folder in platform/.
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${QUIL_MINGW_TARGET}")
set(CMAKE_CXX_COMPILER ${QUIL_MINGW_TARGET}-g++)
set(CMAKE_RC_COMPILER ${QUIL_MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUIL_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
