# vexal_mingw_runtime_dlls(<var>): the shared MinGW runtime DLLs that VexalNotifications64 shares
# with Qt5Core.dll, as full paths from the compiler that builds it. A missing one is fatal here,
# not a bare load-time status later.
include_guard(GLOBAL)

function(vexal_mingw_runtime_dlls out)
  set(dlls "")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "the compiler's runtime ${dll} was not found")
    endif()
    list(APPEND dlls ${found})
  endforeach()
  set(${out} ${dlls} PARENT_SCOPE)
endfunction()
