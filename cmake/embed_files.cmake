# Writes OUT, a C++ file holding every file of DIR as bytes: the view's page, built into the binary.
# cmake -DOUT=file.cpp -DDIR=folder -P embed_files.cmake
file(GLOB files RELATIVE ${DIR} ${DIR}/*)
list(SORT files)
set(body "")
set(table "")
set(i 0)
foreach(name IN LISTS files)
  if(IS_DIRECTORY ${DIR}/${name})
    continue()
  endif()
  file(READ ${DIR}/${name} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char kFile${i}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"/${name}\", kFile${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from ${DIR} by cmake/embed_files.cmake; do not edit.
#include \"view/Assets.h\"

namespace vexalpath::view {
namespace {
${body}
const Asset kAssets[] = {
${table}};
}  // namespace

const Asset* FindAsset(const std::string& path) {
    for (const Asset& a : kAssets)
        if (path == a.Path) return &a;
    return nullptr;
}

}  // namespace vexalpath::view
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
