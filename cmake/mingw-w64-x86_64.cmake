# Cross build for 64-bit Windows with Debian's MinGW-w64 packages (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXAL_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model has the full C++ threading library; the DLL links it statically either way.
find_program(CMAKE_C_COMPILER NAMES ${VEXAL_MINGW_TRIPLE}-gcc-posix ${VEXAL_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VEXAL_MINGW_TRIPLE}-g++-posix ${VEXAL_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VEXAL_MINGW_TRIPLE}-windres)

# Appended, so a host can add its own roots (an install prefix) with -DCMAKE_FIND_ROOT_PATH.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VEXAL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
