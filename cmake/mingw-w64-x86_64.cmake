# Cross build for 64-bit Windows with Debian's MinGW-w64 packages (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXAL_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model has the full C++ threading library, and the Qt 5 build we use needs it.
# The C++ runtime: VexalPathfinder64.dll links it statically (it imports only the kernel and the
# C runtime). VexalNotifications64.dll shares Qt and standard-library objects with Qt5Core.dll and
# the host, so it links the shared runtime (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll), the same DLLs Qt5Core.dll and the host load.
find_program(CMAKE_C_COMPILER NAMES ${VEXAL_MINGW_TRIPLE}-gcc-posix ${VEXAL_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VEXAL_MINGW_TRIPLE}-g++-posix ${VEXAL_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VEXAL_MINGW_TRIPLE}-windres)

# Appended, so a host can add its own roots (an install prefix) with -DCMAKE_FIND_ROOT_PATH.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VEXAL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
