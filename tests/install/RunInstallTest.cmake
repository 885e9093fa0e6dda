# Installs the build tree into a fresh prefix, builds the host project against the packages
# found there, and runs it.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

set(config "")
if(CONFIG)
  set(config --config ${CONFIG})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix ${config})

set(flags "")
if(SANITIZE)
  # A sanitized library needs a sanitized program to load it.
  set(flags -DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE} -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE})
endif()
run(${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=${CONFIG}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DEXPECT_NOTIFICATIONS=${NOTIFICATIONS} ${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build ${config})
foreach(name package_host notifications_host)
  file(GLOB_RECURSE found ${WORK_DIR}/build/${name} ${WORK_DIR}/build/*/${name})
  if(name STREQUAL "package_host" AND NOT found)
    message(FATAL_ERROR "package_host was not built")
  endif()
  foreach(host IN LISTS found)
    run(${host})
  endforeach()
endforeach()
