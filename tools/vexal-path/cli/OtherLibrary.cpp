// Loading a second pathfinder library with dlopen.
#include "cli/OtherLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "MapFiles.h"
#include "common/Tool.h"

namespace vexalpath {

namespace {

using GetPathfinderFn = VexalPathfinderDll::IVexalPathfinderInterface* (*)();

// The loaded object an address lies in, or null.
const link_map* ObjectOf(const void* address) {
    // dladdr1 returns 0 when the address lies in no loaded object. Otherwise it stores the
    // loader's own record, so two addresses belong to the same object exactly when the pointers
    // are equal.
    Dl_info info;
    link_map* object = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP)) return nullptr;
    return object;
}

// Compares device and inode rather than names, so a symbolic link, a hard link or another spelling
// of the path still counts as the same file. A path that is null or cannot be read counts as
// different.
bool SameFile(const struct stat& a, const char* path) {
    struct stat b;
    return path && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A copy of the file in a folder of its own; the caller removes both once the copy is loaded.
std::string PrivateCopy(const std::string& path) {
    std::string folder = (std::filesystem::temp_directory_path() / "vexal-path-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so from here on folder holds the real name.
    if (!mkdtemp(folder.data())) throw UsageError("--against: cannot make a folder for a copy of '" + path + "'");
    const std::string copy = folder + "/" + maphost::BaseName(path);
    std::error_code ec;
    std::filesystem::copy_file(path, copy, ec);
    if (ec) {
        std::filesystem::remove_all(folder, ec);
        throw UsageError("--against: cannot copy '" + maphost::Escape(path) + "': " + ec.message());
    }
    return copy;
}

}  // namespace

OtherLibrary LoadOtherLibrary(const std::string& path) {
    const std::string shown = "'" + maphost::Escape(path) + "'";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) throw UsageError("--against: cannot read " + shown + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw UsageError("--against: " + shown + " is not a file");

    OtherLibrary lib;
    // dlopen looks through the library directories for a name without a slash; libother.so becomes
    // ./libother.so and means the file in the current folder.
    std::string load = path.find('/') == std::string::npos ? "./" + path : path;  // never a search of the path
    bool copied = false;
    const link_map* own = ObjectOf(reinterpret_cast<const void*>(&GetPathfinder));
    if (own && SameFile(st, own->l_name)) {
        // The copy has an inode of its own, so the loader takes it for a new object.
        load = PrivateCopy(path);
        copied = true;
        lib.Note = shown + " is the library this tool is linked with; loaded from a copy";
    }
    // RTLD_NOW resolves every function at once, so a missing one fails here and not in the middle
    // of a query.
    void* handle = dlopen(load.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Read at once, because a later dl call would replace the message.
    const char* failure = handle ? nullptr : dlerror();
    // Runs before the handle is checked, so a failed load leaves no folder behind either. A loaded
    // copy stays mapped after its file is removed. The flag matters: without a copy, the parent
    // path would be the user's own folder.
    if (copied) {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(load).parent_path(), ec);
    }
    if (!handle) throw UsageError("--against: cannot load " + shown + ": " + (failure ? failure : "unknown error"));

    void* symbol = dlsym(handle, "GetPathfinder");
    if (!symbol) throw UsageError("--against: " + shown + " has no export GetPathfinder");
    link_map* object = nullptr;
    // dlsym also searches the libraries the file depends on, so a file that merely links to a
    // pathfinder would seem to export one. The symbol's object must be the one the handle stands
    // for.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &object) != 0 || ObjectOf(symbol) != object) {
        const link_map* from = ObjectOf(symbol);
        throw UsageError("--against: the GetPathfinder that " + shown + " offers comes from " +
                         (from && from->l_name && *from->l_name ? "'" + maphost::Escape(from->l_name) + "'"
                                                                : std::string("another object")) +
                         ", not from the file itself");
    }
    lib.Pathfinder = reinterpret_cast<GetPathfinderFn>(symbol)();
    if (!lib.Pathfinder) throw UsageError("--against: GetPathfinder of " + shown + " answered null");
    // With one pathfinder on both sides, bench would compare it with itself.
    if (lib.Pathfinder == GetPathfinder())
        throw UsageError("--against: GetPathfinder of " + shown + " answered the tool's own pathfinder");
    // Never unloaded: the pathfinder lives as long as the process, as a host's does.
    return lib;
}

}  // namespace vexalpath
