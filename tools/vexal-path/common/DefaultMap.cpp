// The embedded map that vexal-path uses without --map.
#include "common/DefaultMap.h"

// West: lowland at z 0 with a lake without tile data. Stairs (2, 4) lead up to a terrace at z 6.
// A canyon at z 0 splits the terrace; a bridge deck at z 6 spans it while the canyon road runs on
// underneath. The goal lies on the eastern terrace, which only the bridge reaches.
const char* const kDefaultMapText = R"(vexal-map 1
name arena
size 40 20
climb 2
start 3,3
goal 36,3
rows
########################################
#.........##66666666666...6666666#66666#
#.........##66666666666...6666666#66666#
#.........##66666666666...6666666#66666#
#.........2466666666666...6666666#66666#
#.........2466666666666...666#####66666#
#.........##66666666666...6666666666666#
#.........##66666666666...6666666666666#
#...~~~...##66666666666===6666666666666#
#...~~~...##66666666666===6666666666666#
#...~~~...##666####6666...6666666666666#
#...~~~...##666#66#6666...6666666666666#
#.........##666#66#6666...6666#66666666#
#.........##666####6666...6666#66666666#
#.........##66666666666...6666#66666666#
#.........##66666666666...6666#66666666#
#.........##66666666666...6666#66666666#
#.........................6666#66666666#
#.........................6666666666666#
########################################
end
# The bridge: the canyon road at z 0 under the deck at z 6.
floors 23,8..25,9 0 6
)";
