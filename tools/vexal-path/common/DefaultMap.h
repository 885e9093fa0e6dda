// The map the tool uses when no --map is given.
#ifndef VEXAL_PATH_DEFAULTMAP_H
#define VEXAL_PATH_DEFAULTMAP_H

extern const char* const kDefaultMapText;

#endif
