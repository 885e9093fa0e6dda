// The view's page (tools/vexal-path/web), built into the binary as bytes.
#ifndef VEXAL_PATH_VIEW_ASSETS_H
#define VEXAL_PATH_VIEW_ASSETS_H

#include <cstddef>
#include <string>

namespace vexalpath::view {

struct Asset {
    const char* Path;  // "/index.html"
    const unsigned char* Data;
    size_t Size;
};
// The file served at path, or null.
const Asset* FindAsset(const std::string& path);

}  // namespace vexalpath::view

#endif
