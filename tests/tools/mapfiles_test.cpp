// The map and scenario file formats: reading, writing, and refusing what is malformed or hostile.
#include <gtest/gtest.h>

#include <sstream>

#include "MapFiles.h"
#include "ToolRun.h"

using namespace maphost;

namespace {

// Gives an empty list for walls and for tiles without data alike; a test that must tell them apart
// checks HasData or IsWall as well.
std::vector<int> FloorsOf(const TileMap& m, int x, int y) {
    const Tile& t = m.At(x, y);
    return std::vector<int>(t.Floors, t.Floors + t.FloorCount);
}

TEST(MapFiles, OurFormatReadsHeightsBridgesAndMarks) {
    const TileMap m = LoadMap(tooltest::Fixture("small.map"));
    EXPECT_EQ(m.Width(), 14);
    EXPECT_EQ(m.Height(), 8);
    EXPECT_EQ(m.climb, 2);
    EXPECT_EQ(m.name, "small");
    EXPECT_EQ(m.format, MapFormat::Vexal);
    EXPECT_TRUE(m.At(0, 0).IsWall());
    EXPECT_FALSE(m.At(2, 2).HasData);
    EXPECT_EQ(FloorsOf(m, 1, 1), std::vector<int>{0});
    EXPECT_EQ(FloorsOf(m, 5, 2), std::vector<int>{2});
    EXPECT_EQ(FloorsOf(m, 6, 2), std::vector<int>{4});
    // Two floors on one tile, listed from low to high: the road at 0 and the deck at 6.
    EXPECT_EQ(FloorsOf(m, 9, 2), (std::vector<int>{0, 6}));
    // Has to be an ASSERT, since the lines below dereference both marks.
    ASSERT_TRUE(m.start && m.goal);
    EXPECT_EQ(m.start->X, 1);
    EXPECT_EQ(m.start->Z, 0);
    // Without a Z the goal stands on the tile's lowest floor.
    EXPECT_EQ(m.goal->X, 11);
    EXPECT_EQ(m.goal->Y, 1);
    EXPECT_EQ(m.goal->Z, 6);
}

TEST(MapFiles, OctileTilesAreFloorAtZeroOrWalls) {
    // The row holds the three passable letters first and the four blocked ones after them, which
    // is why the loops split at x 3.
    const TileMap m = ParseMapText("type octile\nheight 1\nwidth 7\nmap\n.GS@OTW\n", "t");
    EXPECT_EQ(m.format, MapFormat::Octile);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(FloorsOf(m, x, 0), std::vector<int>{0}) << x;
    for (int x = 3; x < 7; ++x) EXPECT_TRUE(m.At(x, 0).IsWall()) << x;
}

TEST(MapFiles, WrittenMapsReadBackTheSame) {
    TileMap m(6, 3);
    m.climb = 4;
    m.name = "round trip";
    m.SetWall(0, 0);
    m.SetMissing(1, 0);
    m.SetFloor(2, 0, 9);
    m.SetFloor(3, 0, 35);
    m.SetFloor(4, 0, 40);  // beyond the single characters
    m.SetFloor(5, 0, -3);
    // Given out of order on purpose, with a negative height in the middle. The goal below stands
    // on the top floor, 10: were its Z not written, it would read back on the lowest floor, -20.
    m.SetFloors(0, 1, {10, -20, 0});
    m.start = Point{5, 2, 0};
    m.goal = Point{0, 1, 10};
    std::ostringstream out;
    WriteVexal(out, m);
    const TileMap back = ParseMapText(out.str(), "written");
    ASSERT_EQ(back.Width(), 6);
    EXPECT_EQ(back.climb, 4);
    EXPECT_EQ(back.name, "round trip");
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            // FloorsOf alone cannot tell the wall at 0,0 from the missing tile at 1,0, so HasData
            // is compared too.
            EXPECT_EQ(back.At(x, y).HasData, m.At(x, y).HasData) << x << "," << y;
            EXPECT_EQ(FloorsOf(back, x, y), FloorsOf(m, x, y)) << x << "," << y;
        }
    EXPECT_EQ(back.goal->Z, 10);

    std::ostringstream oct;
    WriteOctile(oct, m);
    const TileMap o = ParseMapText(oct.str(), "octile");
    // Octile has no heights and no mark for missing data, so only passability survives: the
    // missing tile comes back as a wall and counts as equal.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(o.At(x, y).IsPassable(), m.At(x, y).IsPassable()) << x << "," << y;
}

// One refused input. Line counts from 1 and is 0 when the error concerns the file as a whole.
// Message is a part of the expected text in most tests, while the hostile files use it as the full
// text after the position, with Text as the file name.
struct BadText {
    const char* Text;
    int Line;
    const char* Message;
};

TEST(MapFiles, MalformedMapsNameTheLine) {
    const BadText cases[] = {
        // Either format
        {"", 0, "empty file"},
        {"hello\n", 1, "not a map"},
        // Octile
        {"type octile\nheight 2\nmap\n..\n..\n", 3, "both 'height' and 'width'"},
        {"type octile\nheight 0\nwidth 2\nmap\n", 2, "height 0 is outside"},
        {"type octile\nheight x\nwidth 2\nmap\n", 2, "expected a number for height"},
        {"type octile\nheight 2\nwidth 3\nmap\n...\n..\n", 6, "row has 2 tiles, expected 3"},
        {"type octile\nheight 1\nwidth 3\nmap\n.x.\n", 5, "column 2: unknown tile 'x'"},
        {"type octile\nheight 2\nwidth 1\nmap\n.\n", 5, "ends after 1 of 2 rows"},
        {"type octile\nheight 1\nwidth 1\nmap\n.\nmore\n", 6, "text after the last row"},
        {"type octile\nheight 1\nwidth 1\n", 3, "missing 'map'"},
        // Ours
        {"vexal-map 1\nrows\n", 2, "'rows' before 'size W H'"},
        {"vexal-map 1\nsize 2 1\ncolour red\n", 3, "unknown or malformed line"},
        {"vexal-map 1\nsize 2 1\n", 0, "no 'rows' block"},
        {"vexal-map 1\nsize 2 2\nrows\n..\n", 4, "rows end after 1 of 2 rows"},
        {"vexal-map 1\nsize 2 1\nrows\n..\n", 4, "expected 'end'"},
        {"vexal-map 1\nsize 2 1\nrows\n.?\nend\n", 4, "column 2: unknown tile '?'"},
        {"vexal-map 1\nsize 2 2\nrows\n..\n.=\nend\n", 5, "'=' tile 1,1 has no floors line"},
        {"vexal-map 1\nsize 2 1\nrows\n..\nend\nfloors 2,0 1\n", 6, "off the 2 x 1 map"},
        {"vexal-map 1\nsize 2 1\nrows\n..\nend\nfloors 0,0 1 2 3 4 5 6 7 8\n", 6, "at most 7 floors"},
        {"vexal-map 1\nsize 2 1\nrows\n..\nend\nfloors 0,0 200\n", 6, "height 200 is outside"},
        {"vexal-map 1\nsize 2 1\nrows\n..\nend\nfloors 0;0 1\n", 6, "expected X,Y"},
        {"vexal-map 1\nsize 2 1\nstart 5,0\nrows\n..\nend\n", 3, "point 5,0 is off the map"},
        {"vexal-map 1\nsize 2 1\nclimb 300\nrows\n..\nend\n", 3, "climb 300 is outside"},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            ParseMapText(c.Text, "bad.map");
            // Records the failure and goes on, so one input that wrongly parses does not hide the
            // remaining cases.
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.Line(), c.Line);
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
            const std::string prefix = c.Line ? "bad.map:" + std::to_string(c.Line) + ": " : "bad.map: ";
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        }
    }
}

// Small files that claim much more than they hold: each answer comes before the claimed size
// is allocated, names the line and echoes unprintable bytes as escapes.
TEST(MapFiles, HostileFilesAreRefusedFromWhatTheyHold) {
    const BadText cases[] = {
        {"huge-header.octile", 4, "the map ends after 0 of 32767 rows"},
        {"huge-header.map", 3, "the rows end after 0 of 16000 rows"},
        {"over-limit.octile", 2, "height 70000 is outside 1..65536"},
        {"nul-row.octile", 6, "column 2: unknown tile '\\x00'"},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string path = tooltest::Fixture(std::string("hostile/") + c.Text);
        try {
            LoadMap(path);
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            const std::string what = e.what();
            EXPECT_EQ(e.Line(), c.Line);
            // Compared whole, unlike the malformed maps above, so that nothing unescaped from the
            // file can slip in behind the expected words.
            EXPECT_EQ(what, path + ":" + std::to_string(c.Line) + ": " + c.Message);
        }
    }
    try {
        LoadScenarios(tooltest::Fixture("hostile/nul-field.scen"));
        ADD_FAILURE() << "parsed";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.Line(), 2);
        // The field must be refused for its NUL byte and not be read as 11.8, which is what a C
        // string conversion stopping at the NUL would make of it.
        EXPECT_NE(std::string(e.what()).find("field 9 holds a NUL byte: '11.8\\x00junk'"), std::string::npos)
            << e.what();
    }
}

TEST(MapFiles, OneFloorsLineOverAMapOfPlaceholdersCoversEveryTile) {
    // 300 x 300 '=' tiles and one floors line: linear work, not a scan of every '=' per tile.
    const TileMap m = LoadMap(tooltest::Fixture("hostile/floors-everywhere.map"));
    ASSERT_EQ(m.Width(), 300);
    // Samples 43 rows by 24 columns, 1032 of the 90000 tiles. The last sampled row is 294, so the
    // far corner gets its own check below.
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 300; x += 13) ASSERT_EQ(FloorsOf(m, x, y), (std::vector<int>{0, 6})) << x << "," << y;
    EXPECT_EQ(FloorsOf(m, 299, 299), (std::vector<int>{0, 6}));
}

TEST(MapFiles, FloorsLinesMayCoverTheMapManyTimesButNotWithoutEnd) {
    std::string text = "vexal-map 1\nsize 300 300\nrows\n";
    for (int y = 0; y < 300; ++y) text += std::string(300, '.') + "\n";
    text += "end\n";
    std::string lines;
    // Each line covers all 90000 tiles, so 64 of them reach the limit of 64 times the map exactly.
    // The last one has i = 63, which is odd, so "missing" has the final say.
    for (int i = 0; i < 64; ++i) lines += i % 2 ? "missing 0,0..299,299\n" : "floors 0,0..299,299 1 2\n";
    EXPECT_EQ(FloorsOf(ParseMapText(text + lines, "ok"), 5, 5), std::vector<int>{});  // the last line wins: missing
    try {
        // The same lines twice make 128 covers; the 65th already passes the limit.
        ParseMapText(text + lines + lines, "many");
        ADD_FAILURE() << "parsed";
    } catch (const ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("cover more than 64 times the map's tiles"), std::string::npos)
            << e.what();
    }
}

TEST(MapFiles, SidesUpTo65536TilesAreAccepted) {
    const std::string row(65536, '.');
    const TileMap wide = ParseMapText("type octile\nheight 1\nwidth 65536\nmap\n" + row + "\n", "wide");
    EXPECT_EQ(wide.Width(), 65536);
    // The row is lengthened to 65537 tiles as well, so the width limit is the only thing wrong
    // with this map.
    EXPECT_THROW(ParseMapText("type octile\nheight 1\nwidth 65537\nmap\n" + row + ".\n", "wide"), ParseError);
    EXPECT_THROW(ParseMapText("vexal-map 1\nsize 1 65537\nrows\n", "tall"), ParseError);
}

TEST(MapFiles, EscapeKeepsMessagesWhole) {
    // The length 6 is given because the text contains a NUL, where a plain C string would end. The
    // backslash is doubled so that a literal \x00 in a file cannot be mistaken for an escaped
    // byte.
    EXPECT_EQ(Escape(std::string("a\0b\x7f\\\n", 6)), "a\\x00b\\x7f\\\\\\x0a");
    EXPECT_EQ(Escape("plain text"), "plain text");
}

TEST(MapFiles, MissingMapFileIsAParseErrorOfTheWholeFile) {
    try {
        LoadMap("/nonexistent/none.map");
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_EQ(e.Line(), 0);
        EXPECT_NE(std::string(e.what()).find("cannot read"), std::string::npos);
    }
}

TEST(Scenarios, ReadTabsOrSpacesAndCheckAgainstTheMap) {
    std::istringstream in("version 1\n3\tmaps/a b.map\t10\t7\t1\t2\t8\t1\t11.5\n\n0 a.map 10 7 0 0 9 6 0\n");
    const auto s = ParseScenarios(in, "s.scen");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].Line, 2);
    EXPECT_EQ(s[0].Bucket, 3);
    EXPECT_EQ(s[0].MapName, "maps/a b.map");
    EXPECT_EQ(s[0].Start.Y, 2);
    EXPECT_EQ(s[0].Goal.X, 8);
    EXPECT_DOUBLE_EQ(s[0].Optimal, 11.5);
    EXPECT_EQ(s[1].Line, 4);
    // Goal 9,6 is the last tile of a 10 x 7 map, so this also checks that the far edge is still on
    // the map.
    EXPECT_NO_THROW(CheckScenarios(s, TileMap(10, 7), "s.scen"));

    // Several lengths here are ones strtod would take: nan, hexadecimal 0x10, and 1e999, which
    // overflows to infinity. The format accepts only plain finite numbers that are not negative.
    const BadText bad[] = {
        {"version 2\n", 1, "must be 'version 1'"},
        {"version 1\n0 a 10 7 1 1 1\n", 2, "expected 9 fields"},
        {"version 1\n0 a 10 7 1 1 1 one 2\n", 2, "expected a number for goal y"},
        {"version 1\n0 a 10 7 1 1 1 1 x\n", 2, "optimal length"},
        {"version 1\n0 a 10 7 1 1 1 1 -1.5\n", 2, "the optimal length -1.5 is negative"},
        {"version 1\n0 a 10 7 1 1 1 1 nan\n", 2, "optimal length, got 'nan'"},
        {"version 1\n0 a 10 7 1 1 1 1 1e999\n", 2, "optimal length"},
        {"version 1\n0 a 10 7 1 1 1 1 0x10\n", 2, "optimal length"},
        {"version 1\n0 a 70000 7 1 1 1 1 1\n", 2, "map width 70000 is outside 1..65536"},
    };
    for (const BadText& c : bad) {
        SCOPED_TRACE(c.Text);
        std::istringstream b(c.Text);
        try {
            ParseScenarios(b, "s.scen");
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.Line(), c.Line);
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
    // Written for another map, or pointing off this one.
    for (auto [text, message] :
         {std::pair{"version 1\n0 a 12 7 1 1 1 1 0\n", "for a 12 x 7 map, but the map is 10 x 7"},
          std::pair{"version 1\n0 a 10 7 1 1 10 1 0\n", "goal 10,1 is off the map"}}) {
        std::istringstream b(text);
        // Parsed outside the try, since the text itself is well formed: only the comparison with
        // the actual map may refuse it. On a map 10 wide, x runs 0..9, so goal 10,1 is one tile
        // off.
        const auto sc = ParseScenarios(b, "s.scen");
        try {
            CheckScenarios(sc, TileMap(10, 7), "s.scen");
            ADD_FAILURE() << text;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.Line(), 2);
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(Scenarios, TheMapTheyNameIsComparedByFileName) {
    const auto s = ParseScenariosText("version 1\n0 maps/a.map 10 7 1 1 1 1 0\n0 b.map 10 7 1 1 1 1 0\n", "s.scen");
    // Directories are ignored on both sides: maps/a.map matches /data/maps/a.map. The answer
    // points to the first scenario that names another map, here b.map.
    EXPECT_EQ(OtherMapName(s, "/data/maps/a.map"), &s[1]);
    // The result points into the vector passed in, so the expected address below is taken from
    // this copy and not from s.
    const std::vector<Scenario> first{s[0]};
    EXPECT_EQ(OtherMapName(first, "elsewhere/a.map"), nullptr);
    // The whole file name has to match; a.map is not accepted as the beginning of a.map.txt.
    EXPECT_EQ(OtherMapName(first, "a.map.txt"), &first[0]);
}

}  // namespace
