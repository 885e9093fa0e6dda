# Install rules and CMake packages: a host writes find_package(VexalPathfinder64) and links
# VexalPathfinder64::VexalPathfinder64 (likewise VexalNotifications64). Windows builds install
# the DLL to bin/ and its import library to lib/; the MinGW build of VexalNotifications64 puts
# the DLLs it loads beside it, and the toolchain file goes to share/vexal/. Each package offers
# vexal_copy_runtime_dlls(<target>) (cmake/VexalRuntimeDlls.cmake).
include(CMakePackageConfigHelpers)

set(VEXAL_PACKAGE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

function(vexal_install_package target)
  set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
  # PUBLIC_HEADER entries are relative to the target's folder; install() would read them from here.
  get_target_property(headers ${target} PUBLIC_HEADER)
  get_target_property(source_dir ${target} SOURCE_DIR)
  if(headers)
    set(absolute "")
    foreach(header IN LISTS headers)
      cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE header)
      list(APPEND absolute ${header})
    endforeach()
    set_target_properties(${target} PROPERTIES PUBLIC_HEADER "${absolute}")
  endif()
  install(TARGETS ${target} EXPORT ${target}Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT "${includes}" MATCHES "INSTALL_INTERFACE")
    target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  endif()
  install(EXPORT ${target}Targets NAMESPACE ${target}:: DESTINATION ${config_dir})

  set(generated ${PROJECT_BINARY_DIR}/packages/${target})
  configure_package_config_file(${VEXAL_PACKAGE_TEMPLATES}/${target}Config.cmake.in
    ${generated}/${target}Config.cmake INSTALL_DESTINATION ${config_dir})
  write_basic_package_version_file(${generated}/${target}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${generated}/${target}Config.cmake ${generated}/${target}ConfigVersion.cmake
    ${VEXAL_PACKAGE_TEMPLATES}/VexalRuntimeDlls.cmake ${VEXAL_PACKAGE_TEMPLATES}/MingwRuntime.cmake
    DESTINATION ${config_dir})
endfunction()

vexal_install_package(VexalPathfinder64)
if(TARGET VexalNotifications64)
  vexal_install_package(VexalNotifications64)
endif()

if(MINGW)
  # A cross-built host uses the same toolchain file as the libraries.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake DESTINATION ${CMAKE_INSTALL_DATADIR}/vexal)
endif()
if(MINGW AND TARGET VexalNotifications64)
  # Beside the DLL, the DLLs it loads: Qt5Core.dll (the imported Qt target's) and the shared MinGW
  # runtime it shares with Qt, taken from the compiler that built it. Without one of them a host
  # exits at load time with nothing but a status (53 under Wine).
  include(${CMAKE_CURRENT_LIST_DIR}/MingwRuntime.cmake)
  vexal_mingw_runtime_dlls(runtime)
  install(FILES $<TARGET_RUNTIME_DLLS:VexalNotifications64> ${runtime} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
