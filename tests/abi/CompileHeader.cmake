# Compiles and runs a host's classes on the public header with one compiler, the way hosts build:
# -Wall -Wextra -Wpedantic -Werror at -O2 and -O3, with profile generation, and with the profile it wrote.
#   cmake -DCXX=... -DINCLUDE=dir -DSOURCE=file -DWORK=dir [-DPROFDATA=llvm-profdata] -P CompileHeader.cmake
foreach(var CXX INCLUDE SOURCE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${CXX} --version OUTPUT_VARIABLE version)
string(FIND "${version}" "clang" clang_at)
set(clang FALSE)
if(clang_at GREATER -1)
  set(clang TRUE)
  if(NOT PROFDATA)
    message(FATAL_ERROR "clang needs PROFDATA (llvm-profdata) for its profile")
  endif()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(build_and_run name)
  set(program ${WORK}/host-${name})
  execute_process(COMMAND ${CXX} -std=c++17 -Wall -Wextra -Wpedantic -Werror ${ARGN} -I${INCLUDE} ${SOURCE} -o ${program}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CXX} ${ARGN}: the header does not compile cleanly:\n${out}")
  endif()
  execute_process(COMMAND ${program} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CXX} ${ARGN}: the host program failed:\n${out}")
  endif()
  message(STATUS "${CXX} ${ARGN}: clean, ${out}")
endfunction()

foreach(level -O2 -O3)
  string(REPLACE "-" "" tag ${level})
  build_and_run(${tag} ${level})
  # The same output name both times: GCC finds its profile by it.
  if(clang)
    build_and_run(${tag}-profile ${level} -fprofile-generate=${WORK}/raw-${tag})
    file(GLOB raw ${WORK}/raw-${tag}/*.profraw)
    execute_process(COMMAND ${PROFDATA} merge -o ${WORK}/${tag}.profdata ${raw} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "llvm-profdata could not merge the profile of ${level}")
    endif()
    build_and_run(${tag}-profile ${level} -fprofile-use=${WORK}/${tag}.profdata)
  else()
    build_and_run(${tag}-profile ${level} -fprofile-generate)
    # -Werror makes a missing profile fail, so this build really used it.
    build_and_run(${tag}-profile ${level} -fprofile-use)
  endif()
endforeach()
