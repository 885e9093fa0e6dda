# The fuzz build: everything instrumented for coverage and checked by the address and undefined
# behaviour sanitizers; the targets themselves link libFuzzer's main (tests/fuzz).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VEXAL_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()
if(VEXAL_SANITIZE)
  message(FATAL_ERROR "VEXAL_FUZZ brings its own sanitizers; leave VEXAL_SANITIZE empty")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)
