// A second build of the pathfinder library, loaded beside the one the tool is linked with, so
// that bench can run every query on both.
#ifndef VEXAL_PATH_OTHERLIBRARY_H
#define VEXAL_PATH_OTHERLIBRARY_H

#include <string>

#include "VexalPathfinder.h"

namespace vexalpath {

struct OtherLibrary {
    VexalPathfinderDll::IVexalPathfinderInterface* Pathfinder = nullptr;
    std::string Note;  // said on stderr: how the file was loaded, when not as it is
};

// Loads the file with its own symbols kept local (RTLD_LOCAL), so that neither library binds the
// other's, and takes GetPathfinder from it, after checking that the export is the file's own and
// that its pathfinder is not the tool's. The tool's own library file loads from a private copy:
// the loader hands back an object already loaded from the same file. Throws UsageError (status 2)
// for a file that is missing, not a library, or without the export.
OtherLibrary LoadOtherLibrary(const std::string& path);

}  // namespace vexalpath

#endif
