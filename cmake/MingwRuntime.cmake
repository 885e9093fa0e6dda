# vexal_mingw_runtime_dlls(<var> [OPTIONAL]): the shared MinGW runtime DLLs (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll) as full paths from the C++ compiler of the calling
# project. A program g++ links the default way imports them, and so do VexalNotifications64 and
# Qt5Core.dll. A missing one is fatal here, not a bare load-time status later; with OPTIONAL it is
# left out (a compiler without it builds no program that imports it).
include_guard(GLOBAL)

function(vexal_mingw_runtime_dlls out)
  set(compiler ${CMAKE_CXX_COMPILER})
  if(NOT compiler)
    set(compiler ${CMAKE_C_COMPILER})
  endif()
  set(dlls "")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${compiler} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
      list(APPEND dlls ${found})
    elseif(NOT "${ARGN}" STREQUAL "OPTIONAL")
      message(FATAL_ERROR "the compiler's runtime ${dll} was not found")
    endif()
  endforeach()
  set(${out} ${dlls} PARENT_SCOPE)
endfunction()
