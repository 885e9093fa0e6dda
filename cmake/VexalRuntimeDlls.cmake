# vexal_copy_runtime_dlls(<target>): after every build of <target>, copies beside it the DLLs it
# needs at run time: with MinGW the compiler's shared runtime (which a program linked the default
# way imports, whichever packages it uses), those of the imported libraries it links
# ($<TARGET_RUNTIME_DLLS>) and those the Vexal packages installed beside their own DLLs (for
# VexalNotifications64: Qt5Core.dll and the MinGW runtime it shares with Qt). Windows only;
# elsewhere it does nothing.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/MingwRuntime.cmake)

# Used by the package configurations: DLLs of theirs that a program needs beside it.
function(vexal_add_runtime_dlls)
  set_property(GLOBAL APPEND PROPERTY VEXAL_RUNTIME_DLLS ${ARGN})
endfunction()

function(vexal_copy_runtime_dlls target)
  if(NOT WIN32)
    return()
  endif()
  get_property(dlls GLOBAL PROPERTY VEXAL_RUNTIME_DLLS)
  if(NOT dlls)
    message(FATAL_ERROR "vexal_copy_runtime_dlls(${target}): find_package a Vexal package first")
  endif()
  list(REMOVE_DUPLICATES dlls)
  set(linked "")
  if(NOT CMAKE_VERSION VERSION_LESS 3.21)
    set(linked $<TARGET_RUNTIME_DLLS:${target}>)
  endif()
  set(compiler_dlls "")
  if(MINGW)
    vexal_mingw_runtime_dlls(compiler_dlls OPTIONAL)
  endif()
  # The packages' own copies last: they are the ones the libraries were built with.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${compiler_dlls} ${linked} ${dlls} $<TARGET_FILE_DIR:${target}>
    COMMAND_EXPAND_LISTS VERBATIM)
endfunction()
