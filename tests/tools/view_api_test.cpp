// The view's API: good and hostile requests in-process, and what only HTTP shows (Host header,
// body limit, no CORS, a closed connection ending a job, the command's clean stop).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "view/Server.h"
#include "ViewTestUtil.h"

// Tests the map viewer on three levels: its Service called directly in the process, the same
// Service behind a real socket, and the finished command as a child process. The in-process tests
// build a request, hand it to Handle or Call, and check the status and the JSON. A long job
// answers with a Stream that the caller runs with a writer, which gets one JSON line at a time and
// can stop the job by returning false. Expected values come from direct library calls on the same
// map where possible, so the view is held to the library and not to copied numbers. Overrides live
// in the Service, which is why tests build their own and clear it between phases.
extern char** environ;

namespace {

using namespace viewtest;
using maphost::Point;

// Reads the scenario file again at each call, so tests can use its size as the expected number of
// results without asking the service under test.
std::vector<maphost::Scenario> ArenaScenarios() {
    return maphost::LoadScenarios(std::string(TOOL_EXAMPLES) + "/arena.map.scen");
}

// Gives each caller a service with its own map, overrides and job slots, so nothing set in one
// test reaches another. Options default to the service's own values.
std::unique_ptr<Service> Arena(Service::Options o = {}) {
    return std::make_unique<Service>(ExampleMap("arena.map"), "arena.map", ArenaScenarios(), "arena.map.scen", o);
}

// Decodes the packed tile text independently of the encoder and compares each tile with the map,
// so a shift in the packing by even one bit shows up at a named tile.
TEST(ViewMap, EveryTileDecodesToItsOwnFloors) {
    for (const char* name : {"arena.map", "detour.map"}) {
        SCOPED_TRACE(name);
        const maphost::TileMap map = ExampleMap(name);
        const json j = json::parse(vexalpath::view::MapJson(map, name, 0));
        ASSERT_EQ(j["width"], map.Width());
        ASSERT_EQ(j["height"], map.Height());
        const int bits = j["bits"];
        // The palette must need the last bit: 5 kinds fit in 3 bits since 4 <= 5, while 4 bits
        // would fail as 8 <= 5 is false.
        ASSERT_LE(size_t(1) << (bits - 1), j["kinds"].size());  // no wider than the palette needs
        // Undo the base64 and the packing the way the page does.
        const std::string text = j["tiles"];
        std::vector<uint8_t> bytes;
        // Old bits may run off the top of acc without harm, because only the low bits counted by
        // have are still to be used.
        uint32_t acc = 0;
        int have = 0;
        for (char c : text) {
            if (c == '=') break;
            const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            acc = acc << 6 | uint32_t(std::strchr(digits, c) - digits);
            // Each character adds 6 bits and a byte leaves once 8 are there. Over four characters
            // have goes 6, 12 to 4, 10 to 2, 8 to 0, giving three bytes. The cast drops bits
            // already sent out in earlier bytes.
            if ((have += 6) >= 8) bytes.push_back(uint8_t(acc >> (have -= 8)));
        }
        // The bit total is rounded up to whole bytes. A 40 x 20 map at 3 bits is 2400 bits, so
        // exactly 300 bytes; one more tile would need 301.
        ASSERT_EQ(bytes.size(), (size_t(map.Width()) * size_t(map.Height()) * size_t(bits) + 7) / 8);
        for (int y = 0; y < map.Height(); ++y)
            for (int x = 0; x < map.Width(); ++x) {
                // Tiles are packed without gaps, low bit first, so one can straddle two bytes. At
                // 3 bits, tile 5 starts at bit 15: its lowest bit is the top bit of byte 1, the
                // other two are the bottom bits of byte 2.
                const size_t bit = map.Index(x, y) * size_t(bits);
                uint32_t id = 0;
                for (int b = 0; b < bits; ++b) id |= uint32_t(bytes[(bit + b) / 8] >> ((bit + b) % 8) & 1) << b;
                const json& kind = j["kinds"][id];
                const maphost::Tile& t = map.At(x, y);
                // Null means no data at all. A tile that has data but no floors must come as an
                // empty list, so the two cases can't be merged.
                if (!t.HasData) {
                    ASSERT_TRUE(kind.is_null()) << x << "," << y;
                } else {
                    ASSERT_EQ(kind.get<std::vector<int>>(), std::vector<int>(t.Floors, t.Floors + t.FloorCount))
                        << x << "," << y;
                }
            }
    }
}

TEST(ViewMap, ANameThatIsNotUtf8StillMakesJson) {
    maphost::TileMap map(2, 2);
    // Neither byte is valid UTF-8 here: 0xE9 opens a sequence that the space breaks off, and 0xFF
    // never occurs. Each must become U+FFFD, the bytes EF BF BD, or the JSON could not be parsed.
    map.name = "caf\xe9 \xff";
    const json j = json::parse(vexalpath::view::MapJson(map, "\xfe.map", 0));
    // The name comes from the map itself; the file name passed as the second argument only has to
    // leave the JSON readable.
    EXPECT_EQ(j["name"], "caf\xef\xbf\xbd \xef\xbf\xbd");
}

TEST(ViewMap, AnOctileMapTravelsInOneBitPerTile) {
    maphost::TileMap map(64, 64);
    // The diagonal puts two kinds of tile on the map, open and wall, which is the most that one
    // bit can tell apart.
    for (int i = 0; i < 64; ++i) map.SetWall(i, i);
    const json j = json::parse(vexalpath::view::MapJson(map, "", 0));
    EXPECT_EQ(j["bits"], 1);
    // 4096 tiles at one bit are 512 bytes. Base64 turns 170 full groups of three into 680
    // characters, and the 2 bytes left over take a padded group of 4, so 684.
    EXPECT_EQ(j["tiles"].get<std::string>().size(), 64u * 64u / 8u / 3u * 4u + 4u);
}

// Runs the same search directly and through the API. The request leaves out the start's height
// while the direct call passes 0, so the test also covers how a point with two coordinates is
// filled in.
TEST(ViewFind, AnswersWhatTheLibraryAnswersWithTheFindCommandsFigures) {
    const maphost::TileMap map = ExampleMap("arena.map");
    const Direct direct = DirectFind(map, {3, 3, 0}, {36, 3, 6});
    auto s = Arena();
    const Answer a = Call(*s, Get("/api/find", {{"from", "3,3"}, {"to", "36,3,6"}}));
    ASSERT_EQ(a.Status, 200) << a.Body;
    const json& b = a.Body;
    EXPECT_EQ(b["status"], direct.Status);
    EXPECT_EQ(b["points"], direct.Points);
    EXPECT_EQ(b["status_name"], "found");
    EXPECT_EQ(b["outcome"], "found");
    EXPECT_TRUE(b["valid"]);
    EXPECT_NEAR(b["length"].get<double>(), 37.7279, 1e-4);  // the scenario file's optimal length
    // The same path priced with 1.4 for a diagonal: its 25 straight and 9 diagonal steps give 25 +
    // 9 x 1.4 = 37.6, against 25 + 9 x 1.41421 = 37.7279 above.
    EXPECT_NEAR(b["length_1_4"].get<double>(), 37.6, 1e-9);
    // Tile data given to the library must all come back by the end of the search; a difference
    // means a buffer was kept or released twice.
    EXPECT_EQ(b["tile_data"]["handed_out"], b["tile_data"]["released"]);
    EXPECT_GT(b["host_calls"].get<long>(), b["tile_data"]["requests"].get<long>());
    // Each tile of the map asked about is in the overlay once: the cache asks once per tile.
    const json& t = b["touched"];
    EXPECT_GT(t["count"].get<long>(), 0);
    EXPECT_LE(t["count"].get<long>(), b["tile_data"]["requests"].get<long>());
    EXPECT_LE(t["x0"].get<int>(), 3);
    // x0 plus width is one past the last column, so reaching the goal's column 36 takes at least
    // 37.
    EXPECT_GE(t["x0"].get<int>() + t["width"].get<int>(), 37);
    EXPECT_EQ(b["window"]["side"], 348);
    EXPECT_EQ(b["from"], json({3, 3, 0}));
}

TEST(ViewFind, ExplainsMinusOneAsTheFindCommandDoes) {
    struct Case {
        const char* Map;
        const char *From, *To;
        const char* Outcome;
        const char* ReasonStart;
    };
    const Case cases[] = {
        {"detour.map", "5,5", "5,30", "outside_window", "outside the search window (348 x 348 tiles at"},
        {"arena.map", "3,3", "0,0", "wall_or_no_data", "unreachable: the goal 0,0 is on a wall"},
        {"arena.map", "3,3", "5,9", "wall_or_no_data", "unreachable: the goal 5,9 has no tile data"},
    };
    // Each case builds its own service because the maps differ. No scenarios are passed, since a
    // find works without them.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Map) + " " + c.From + " -> " + c.To);
        Service s(ExampleMap(c.Map), c.Map, {}, "", {});
        const Answer a = Call(s, Get("/api/find", {{"from", c.From}, {"to", c.To}, {"touched", "0"}}));
        ASSERT_EQ(a.Status, 200);
        EXPECT_EQ(a.Body["status"], -1);
        EXPECT_EQ(a.Body["outcome"], c.Outcome);
        // rfind with position 0 tests for a prefix, which leaves the rest of the sentence free to
        // change.
        EXPECT_EQ(a.Body["reason"].get<std::string>().rfind(c.ReasonStart, 0), 0u) << a.Body["reason"];
        // A failed search still carries points as an empty array, so a reader can loop over it
        // without checking for the key first.
        EXPECT_EQ(a.Body["points"], json::array());
        // With touched=0 the overlay must be missing altogether, not sent empty.
        EXPECT_FALSE(a.Body.contains("touched"));
    }
}

// Hostile and malformed requests: each answered with its status and, for 400, the parameter.
TEST(ViewRequests, AreRefusedNamingTheParameter) {
    struct Case {
        const char* What;
        Request R;
        int Status;
        const char* Parameter;  // "" when none is named
    };
    // One character over the limit of 64. All are digits, so the text gives no other cause for
    // complaint than its length and size.
    const std::string longText(65, '1');
    // Builds a valid find request and then replaces or adds parameters. Replacing matters: adding
    // a second from would trip the rule against duplicates and hide the error that the row is
    // about.
    auto find = [](std::vector<std::pair<std::string, std::string>> extra) {
        std::vector<std::pair<std::string, std::string>> p = {{"from", "3,3"}, {"to", "36,3"}};
        for (auto& e : extra) {
            auto it = std::find_if(p.begin(), p.end(), [&](const auto& q) { return q.first == e.first; });
            if (it != p.end())
                it->second = e.second;
            else
                p.push_back(e);
        }
        return Get("/api/find", p);
    };
    Request noTo = Get("/api/find", {{"from", "3,3"}});
    Request twice = find({});
    // Appended directly, because the helper above would overwrite the first value instead of
    // producing a duplicate.
    twice.Params.push_back({"from", "4,4"});
    Request post = find({});
    post.Method = "POST";
    // The body itself is valid, so the 415 can only come from the content type.
    Request plain = Post("/api/overrides", R"({"x":3,"y":3,"kind":"blocked","ms":10})");
    plain.ContentType = "text/plain";
    Request big = Post("/api/overrides", std::string(5000, ' '));
    // Many values sit just past a limit: column 40 on a map whose columns end at 39, row 20 where
    // rows end at 19, 3600001 ms against an hour of 3600000. 4294967299 is 2^32 + 3, so a parser
    // that wrapped to 32 bits would read it as column 3 and accept it.
    const Case cases[] = {
        // names and shapes
        {"an unknown parameter", find({{"bogus", "1"}}), 400, "bogus"},
        {"a missing goal", noTo, 400, "to"},
        {"a parameter given twice", twice, 400, "from"},
        {"a value over 64 characters", find({{"distance", longText}}), 400, "distance"},
        {"four coordinates", find({{"from", "3,3,0,0"}}), 400, "from"},
        {"one coordinate", find({{"to", "3"}}), 400, "to"},
        {"a space in a point", find({{"from", "3, 3"}}), 400, "from"},
        {"a plus sign", find({{"from", "+3,3"}}), 400, "from"},
        {"an empty coordinate", find({{"from", "3,,3"}}), 400, "from"},
        {"a number that overflows", find({{"to", "4294967299,3"}}), 400, "to"},
        // ranges
        {"a point off the map", find({{"from", "40,3"}}), 400, "from"},
        {"a negative coordinate", find({{"from", "-1,3"}}), 400, "from"},
        {"a height outside -128..127", find({{"to", "36,3,128"}}), 400, "to"},
        {"distance 21", find({{"distance", "21"}}), 400, "distance"},
        {"distance -1", find({{"distance", "-1"}}), 400, "distance"},
        {"distance in exponent form", find({{"distance", "1e1"}}), 400, "distance"},
        {"distance empty", find({{"distance", ""}}), 400, "distance"},
        {"z tolerance 256", find({{"z_tolerance", "256"}}), 400, "z_tolerance"},
        {"a flag of 2", find({{"step_flag", "2"}}), 400, "step_flag"},
        {"a flag as a word", find({{"turn_flag", "true"}}), 400, "turn_flag"},
        {"facing 8", Get("/api/walk", {{"from", "3,3"}, {"to", "36,3"}, {"facing", "8"}}), 400, "facing"},
        {"steps with both area and ring", Get("/api/steps", {{"from", "3,3"}, {"area", "0,0,1,1"}, {"ring", "0,1"}}),
         400, "ring"},
        {"steps with neither", Get("/api/steps", {{"from", "3,3"}}), 400, "area"},
        {"an area off the map", Get("/api/steps", {{"from", "3,3"}, {"area", "0,0,40,5"}}), 400, "area"},
        {"a ring inside out", Get("/api/steps", {{"from", "3,3"}, {"ring", "5,2"}}), 400, "ring"},
        {"a ring far larger than the map, clipped to it", Get("/api/steps", {{"from", "3,3"}, {"ring", "30,65535"}}),
         200, ""},
        {"a scenario past the end", Get("/api/scenario", {{"index", "9"}}), 400, "index"},
        {"a scenario index that is negative", Get("/api/scenario", {{"index", "-1"}}), 400, "index"},
        {"an override kind that is unknown", Get("/api/overrides", {{"kind", "wall"}}), 400, "kind"},
        {"a parameter for the page itself", Get("/", {{"x", "1"}}), 400, "x"},
        // override bodies
        {"a body that is not JSON", Post("/api/overrides", "{x:1"), 400, "body"},
        {"a body that is an array", Post("/api/overrides", "[1,2]"), 400, "body"},
        {"an unknown field", Post("/api/overrides", R"({"x":3,"y":3,"kind":"blocked","ms":10,"file":"/etc"})"), 400,
         "file"},
        {"x as text", Post("/api/overrides", R"({"x":"3","y":3,"kind":"blocked","ms":10})"), 400, "x"},
        {"y off the map", Post("/api/overrides", R"({"x":3,"y":20,"kind":"blocked","ms":10})"), 400, "y"},
        {"a negative time", Post("/api/overrides", R"({"x":3,"y":3,"kind":"blocked","ms":-5})"), 400, "ms"},
        {"a time over an hour", Post("/api/overrides", R"({"x":3,"y":3,"kind":"blocked","ms":3600001})"), 400, "ms"},
        {"a fractional time", Post("/api/overrides", R"({"x":3,"y":3,"kind":"blocked","ms":1.5})"), 400, "ms"},
        {"a missing kind", Post("/api/overrides", R"({"x":3,"y":3,"ms":10})"), 400, "kind"},
        // methods, paths, bodies
        {"a POST to a GET endpoint", post, 405, ""},
        {"a body that is not JSON by its type", plain, 415, ""},
        {"a body over the limit", big, 413, ""},
        {"an unknown endpoint", Get("/api/shell"), 404, ""},
        {"a path out of the page's folder", Get("/../../etc/passwd"), 404, ""},
        {"a file that is not the page's", Get("/CMakeLists.txt"), 404, ""},
    };
    // One service takes all rows in turn, so a refused request must not leave anything behind that
    // changes the answer to a later one.
    auto s = Arena();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Answer a = Call(*s, c.R);
        EXPECT_EQ(a.Status, c.Status) << a.Body;
        if (c.Status == 200) {
            EXPECT_EQ(a.Body["type"], "done");  // the ring is clipped to the map
            continue;
        }
        // Must stop the test here: the lookups below index a const JSON value, which is only
        // defined for an object that has the key.
        ASSERT_TRUE(a.Body.is_object()) << "no JSON error";
        EXPECT_TRUE(a.Body["error"].is_string());
        // An empty name marks a row whose answer need not name a parameter; looking the key up
        // there could hit one that is missing.
        if (*c.Parameter) {
            EXPECT_EQ(a.Body["parameter"], c.Parameter) << a.Body["error"];
        }
    }
}

// Fixes the wording of two kinds of error. A list of proper integers of the wrong length is
// reported by its count, while text that is not an integer is quoted. '1,a' is both too short and
// unreadable, and the quoted form wins.
TEST(ViewRequests, CountTheirValuesInWords) {
    auto s = Arena();
    const struct {
        Request R;
        const char* Error;
    } cases[] = {
        {Get("/api/find", {{"from", "3,3"}, {"to", "36,3"}, {"distance", "1,2"}}),
         "distance expects an integer, got 2"},
        {Get("/api/find", {{"from", "3,3"}, {"to", "36,3"}, {"distance", "x"}}),
         "distance expects an integer, got 'x'"},
        {Get("/api/steps", {{"from", "3,3"}, {"ring", "1,2,3"}}), "ring expects 2 integers, got 3"},
        {Get("/api/steps", {{"from", "3,3"}, {"area", "1,a"}}),
         "area expects 4 integers separated by commas, got '1,a'"},
    };
    for (const auto& c : cases) {
        const Answer a = Call(*s, c.R);
        EXPECT_EQ(a.Status, 400);
        EXPECT_EQ(a.Body["error"], c.Error);
    }
}

// With Options::Host set, a request must carry exactly that host and port. Origin and FetchSite
// are then checked as well, so a request with the right host is still refused when it comes from
// another site.
TEST(ViewRequests, FromAnotherHostOrSiteAreRefused) {
    Service::Options o;
    o.Host = "127.0.0.1:5555";
    auto s = Arena(o);
    Request r = Get("/api/map");
    r.Host = "127.0.0.1:5555";
    EXPECT_EQ(Call(*s, r).Status, 200);
    struct Case {
        const char *Host, *Origin, *Site;
    };
    // Rows break one thing at a time against the accepted request above: the name, the port, the
    // host left out, then the origin and the two foreign fetch sites. same-site is refused too, as
    // it still means a different origin.
    const Case refused[] = {
        {"attacker.example:5555", "", ""},  // a rebound name
        {"127.0.0.1:5556", "", ""},
        {"", "", ""},
        {"127.0.0.1:5555", "http://attacker.example", ""},
        {"127.0.0.1:5555", "", "cross-site"},
        {"127.0.0.1:5555", "", "same-site"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.Host) + " " + c.Origin + " " + c.Site);
        Request bad = Get("/api/find", {{"from", "3,3"}, {"to", "36,3"}});
        bad.Host = c.Host, bad.Origin = c.Origin, bad.FetchSite = c.Site;
        EXPECT_EQ(Call(*s, bad).Status, 403);
    }
    // Both headers as a browser sends them from the viewer's own page; having them at all must not
    // cause a refusal.
    r.Origin = "http://127.0.0.1:5555";
    r.FetchSite = "same-origin";
    EXPECT_EQ(Call(*s, r).Status, 200);

    // A link to the viewer followed from another site opens the page, and only the page: its
    // scripts and every API request from that site stay refused, a rebound name too.
    for (const char* path : {"/", "/index.html", "/view.js", "/api/map"}) {
        SCOPED_TRACE(path);
        Request nav = Get(path);
        nav.Host = "127.0.0.1:5555", nav.FetchSite = "cross-site";
        const Response page = s->Handle(nav);
        // Only the two names of the page are exempt. The script and the API path must give 403 for
        // the very same headers.
        const bool pageItself = std::string(path) == "/" || std::string(path) == "/index.html";
        EXPECT_EQ(page.Status, pageItself ? 200 : 403);
        if (pageItself) {
            EXPECT_EQ(page.ContentType.rfind("text/html", 0), 0u);
        }
        // The second round drops the fetch site and leaves only a foreign Origin, so each of the
        // two signals is tested alone.
        nav.FetchSite = "", nav.Origin = "http://attacker.example";
        EXPECT_EQ(Call(*s, nav).Status, pageItself ? 200 : 403);
        // The exemption for the page does not reach the host check: with a wrong Host even "/" is
        // refused.
        nav.Host = "attacker.example:5555";
        EXPECT_EQ(Call(*s, nav).Status, 403);
    }
    // A valid body from a foreign origin. Without the refusal another site could change the
    // overrides through the user's browser.
    Request post = Post("/api/overrides", R"({"x":3,"y":3,"kind":"blocked","ms":10})");
    post.Host = "127.0.0.1:5555", post.Origin = "http://attacker.example";
    EXPECT_EQ(Call(*s, post).Status, 403);
}

TEST(ViewPage, IsServedFromTheBinary) {
    auto s = Arena();
    for (const char* path : {"/", "/index.html", "/view.css"}) {
        SCOPED_TRACE(path);
        Response r = s->Handle(Get(path));
        EXPECT_EQ(r.Status, 200);
        // The size rules out an empty body served with status 200.
        EXPECT_GT(r.Body.size(), 100u);
    }
    EXPECT_EQ(s->Handle(Get("/")).ContentType.rfind("text/html", 0), 0u);
    EXPECT_EQ(s->Handle(Get("/view.css")).ContentType.rfind("text/css", 0), 0u);
}

// A module the page imports but the build left out only shows as a blank page in a browser.
TEST(ViewPage, ServesEveryModuleThePageImportsAsJavaScript) {
    auto s = Arena();
    const std::string page = s->Handle(Get("/")).Body;
    ASSERT_NE(page.find("type=\"module\" src=\"/main.js\""), std::string::npos);
    std::vector<std::string> todo = {"/main.js"}, seen;
    while (!todo.empty()) {
        const std::string path = todo.back();
        todo.pop_back();
        // Modules may import one another or share a dependency; without this check a cycle would
        // keep the loop going for ever.
        if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
        seen.push_back(path);
        SCOPED_TRACE(path);
        Response r = s->Handle(Get(path));
        ASSERT_EQ(r.Status, 200);
        EXPECT_EQ(r.ContentType.rfind("text/javascript", 0), 0u) << r.ContentType;
        // The pattern is 8 characters long, so at + 8 is where the file name starts and the next
        // quote ends it: from './a.js' queues "/a.js". Only single-quoted imports in this form are
        // followed.
        for (size_t at = r.Body.find("from './"); at != std::string::npos; at = r.Body.find("from './", at + 1)) {
            const size_t end = r.Body.find('\'', at + 8);
            ASSERT_NE(end, std::string::npos);
            todo.push_back("/" + r.Body.substr(at + 8, end - at - 8));
        }
    }
    // Guards the scan itself: if the import style changed and the pattern no longer matched, the
    // loop would end after main.js with nothing else checked.
    EXPECT_GE(seen.size(), 9u);  // main and the modules it pulls in
}

TEST(ViewOverrides, ChangeThePathAndFollowTheSetsRules) {
    auto s = Arena();
    // Repeats one fixed search, so any difference between its answers comes from the overrides set
    // in between.
    const auto find = [&] { return Call(*s, Get("/api/find", {{"from", "3,3"}, {"to", "36,3,6"}})).Body; };
    const json before = find();
    // A tile from the middle of the path, away from both ends, so that blocking it calls for a
    // detour and not for a refusal of the start or goal.
    const json p = before["points"][before["points"].size() / 2];
    const auto set = [&](const char* kind, int x, int y, int ms) {
        return Call(*s, Post("/api/overrides", json{{"x", x}, {"y", y}, {"kind", kind}, {"ms", ms}}.dump()));
    };
    Answer a = set("blocked", p[0], p[1], 60000);
    ASSERT_EQ(a.Status, 200) << a.Body;
    ASSERT_EQ(a.Body["overrides"].size(), 1u);
    EXPECT_EQ(a.Body["overrides"][0]["kind"], "blocked");
    // Leaves up to a second between setting the override and listing it, which keeps a slow
    // machine from failing the test.
    EXPECT_GT(a.Body["overrides"][0]["ms_left"].get<long>(), 59000);
    const json blocked = find();
    // A positive status shows there is a way round; without it the loop below would pass on an
    // empty path.
    EXPECT_GT(blocked["status"].get<int>(), 0);
    for (const json& q : blocked["points"]) EXPECT_FALSE(q[0] == p[0] && q[1] == p[1]) << "the path crosses " << p;

    // A positive time in the other set takes the tile out of this one.
    a = set("walkable", p[0], p[1], 60000);
    ASSERT_EQ(a.Body["overrides"].size(), 1u);
    EXPECT_EQ(a.Body["overrides"][0]["kind"], "walkable");
    // The tile was walkable already, so the override changes nothing once the block is gone, and
    // the first path must come back point for point.
    EXPECT_EQ(find()["points"], before["points"]);
    // A time of 0 removes the tile from its set.
    a = set("walkable", p[0], p[1], 0);
    EXPECT_EQ(a.Body["overrides"].size(), 0u);

    set("blocked", p[0], p[1], 60000);
    set("walkable", 1, 1, 60000);
    // DELETE with a kind empties only that set. Both sets hold one tile at this point, so the
    // blocked one must survive.
    a = Call(*s, [] {
        Request r = Get("/api/overrides", {{"kind", "walkable"}});
        r.Method = "DELETE";
        return r;
    }());
    ASSERT_EQ(a.Body["overrides"].size(), 1u);
    EXPECT_EQ(a.Body["overrides"][0]["kind"], "blocked");
    Request clear = Get("/api/overrides");
    clear.Method = "DELETE";
    // Without a kind, DELETE empties both sets, and the search below must be back to the untouched
    // map.
    EXPECT_EQ(Call(*s, clear).Body["overrides"].size(), 0u);
    EXPECT_EQ(find()["points"], before["points"]);
}

TEST(ViewOverrides, LapseAsTheLibrarysSetsDo) {
    auto s = Arena();
    // Returns the body of the answer, which lists the tiles of both sets as they stand after the
    // change.
    auto set = [&](const char* kind, int x, int y, int ms) {
        return Call(*s, Post("/api/overrides", json{{"x", x}, {"y", y}, {"kind", kind}, {"ms", ms}}.dump())).Body;
    };
    set("blocked", 5, 5, 1);
    set("walkable", 6, 6, 1);
    // Five milliseconds outlast the 1 ms given to both tiles, so they have lapsed before anything
    // is listed.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    json list = Call(*s, Get("/api/overrides")).Body["overrides"];
    ASSERT_EQ(list.size(), 2u);  // lapsed, but still in both sets until their next purge
    EXPECT_TRUE(list[0]["lapsed"]);
    Call(*s, Get("/api/find", {{"from", "3,3"}, {"to", "8,3"}}));  // a search purges the blocked set only
    list = Call(*s, Get("/api/overrides")).Body["overrides"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["kind"], "walkable");
    list = set("walkable", 7, 7, 1000)["overrides"];  // an add purges its own set
    ASSERT_EQ(list.size(), 1u);
    // Tile 6,6 lapsed earlier and went in the purge, so the list starts with the tile just added.
    EXPECT_EQ(list[0]["x"], 7);
}

// Blocked bridge tiles cut the only way up to the east: the map has no way, and the answers say
// so. A wall made walkable opens an enclosure: the path through it is allowed and the walk
// arrives.
TEST(ViewOverrides, AreJudgedAsTheLibraryJudgesThem) {
    auto s = Arena();
    auto set = [&](const char* kind, int x, int y) {
        return Call(*s, Post("/api/overrides", json{{"x", x}, {"y", y}, {"kind", kind}, {"ms", 60000}}.dump()));
    };
    auto clear = [&] {
        Request r = Get("/api/overrides");
        r.Method = "DELETE";
        Call(*s, r);
    };
    // Three columns by two rows make the 6 overrides that the answers below must list.
    for (int x = 23; x <= 25; ++x)
        for (int y = 8; y <= 9; ++y) set("blocked", x, y);
    const std::vector<std::pair<std::string, std::string>> east = {{"from", "3,3,0"}, {"to", "36,3,6"}};
    const json cut = Call(*s, Get("/api/find", east)).Body;
    EXPECT_EQ(cut["status"], -1);
    // The goal itself is open and has data, so the reason must take the overrides into account;
    // judged on the bare map the goal would be reachable.
    EXPECT_EQ(cut["outcome"], "unreachable") << cut["reason"];
    EXPECT_EQ(cut["overrides"].size(), 6u);
    const json walkCut = Call(*s, Get("/api/walk", east)).Body;
    EXPECT_FALSE(walkCut["started"]);
    EXPECT_EQ(walkCut["outcome"], "unreachable") << walkCut["reason"];
    EXPECT_EQ(walkCut["overrides"].size(), 6u);
    // The bridge must be open again before the second half, whose result should depend on tile
    // 15,11 alone.
    clear();

    const std::vector<std::pair<std::string, std::string>> inside = {{"from", "14,11,6"}, {"to", "17,12,6"}};
    // Shows the enclosure is closed to begin with, so the path found afterwards can only be due to
    // the override.
    EXPECT_EQ(Call(*s, Get("/api/find", inside)).Body["outcome"], "unreachable");
    set("walkable", 15, 11);
    const json through = Call(*s, Get("/api/find", inside)).Body;
    ASSERT_GT(through["status"].get<int>(), 0) << through["reason"];
    EXPECT_TRUE(through["valid"]) << through["problem"];
    // The path has to go through the opened wall tile at height 6; a path by another route would
    // not show that the override was used.
    EXPECT_NE(std::find(through["points"].begin(), through["points"].end(), json{15, 11, 6}), through["points"].end());
    const json walk = Call(*s, Get("/api/walk", inside)).Body;
    EXPECT_TRUE(walk["end"]["arrived"]) << walk["end"];
    EXPECT_EQ(walk["end"]["verdict"], "arrived");
    // Bounds the effort as well as the result: a walk that got stuck at the opened wall and kept
    // trying would go past this.
    EXPECT_LT(walk["calls"].get<int>(), 100);
    clear();
}

// The list is what the library searches: after any series of changes, lapses and purges, a find
// the library answers is judged on the list's overrides without a contradiction. Row 1 of the
// map is wall; the way from row 0 to row 2 exists only through a walkable tile of it, and
// blocked tiles of row 0 may cut it.
TEST(ViewOverrides, TheListIsWhatTheLibrarySearches) {
    maphost::TileMap m(10, 3);
    // Walls fill all of row 1, so without a walkable override row 2 can't be reached at all.
    for (int x = 0; x < 10; ++x) m.SetWall(x, 1);
    Service s(std::move(m), "", {}, "", {});
    // A fixed seed makes the series of changes the same on each run, so the round number in a
    // failure message leads back to the same change.
    std::mt19937 rng(7);
    // 0 takes a tile out, 1 lets it lapse before the next search, and 60000 keeps it for longer
    // than the test should run.
    const int times[] = {0, 1, 60000};
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const bool walkable = rng() % 2;
        // Columns run from 1 to 9. Column 0 is left alone so that the start at 0,0 is never itself
        // blocked.
        const int x = 1 + int(rng() % 9), ms = times[rng() % 3];
        const Answer a = Call(
            s, Post("/api/overrides",
                    json{{"x", x}, {"y", walkable ? 1 : 0}, {"kind", walkable ? "walkable" : "blocked"}, {"ms", ms}}
                        .dump()));
        ASSERT_EQ(a.Status, 200) << a.Body;
        // A tile lapses between two calls, never on the tick of one: the list and the sets read
        // the clock a moment apart.
        if (ms == 1) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const json f = Call(s, Get("/api/find", {{"from", "0,0"}, {"to", "0,2"}})).Body;
        // Both outcomes compare the library with the list. A path must hold up against the listed
        // overrides, and a missing path must be explained by them; an entry listed but not
        // searched, or the reverse, would break one of the two.
        if (f["status"].get<int>() > 0) {
            EXPECT_TRUE(f["valid"]) << f["problem"] << " with " << f["overrides"];
        } else {
            EXPECT_EQ(f["outcome"], "unreachable") << f["reason"] << " with " << f["overrides"];
        }
    }
}

// The limit counts tiles and not requests: renewing a listed tile works when the set is full, and
// a time of 0 frees a place.
TEST(ViewOverrides, AreLimitedInNumber) {
    Service::Options o;
    o.MaxOverrides = 2;
    auto s = Arena(o);
    auto set = [&](int x, int ms) {
        return Call(*s, Post("/api/overrides", json{{"x", x}, {"y", 1}, {"kind", "blocked"}, {"ms", ms}}.dump()))
            .Status;
    };
    EXPECT_EQ(set(1, 60000), 200);
    EXPECT_EQ(set(2, 60000), 200);
    // Two tiles are held and both still have time left, so a third is a conflict and not a bad
    // request.
    EXPECT_EQ(set(3, 60000), 409);
    EXPECT_EQ(set(2, 30000), 200);  // refreshing one is no new entry
    EXPECT_EQ(set(2, 0), 200);
    EXPECT_EQ(set(3, 60000), 200);
}

TEST(ViewWalk, PlaysTheWalkToTheGoal) {
    auto s = Arena();
    const Answer a = Call(*s, Get("/api/walk", {{"from", "3,3"}, {"to", "36,3,6"}, {"facing", "4"}}));
    ASSERT_EQ(a.Status, 200) << a.Body;
    const json& w = a.Body;
    ASSERT_TRUE(w["started"]);
    EXPECT_EQ(w["end"]["verdict"], "arrived");
    EXPECT_EQ(w["end"]["walker"][0], 36);
    EXPECT_EQ(w["end"]["walker"][1], 3);
    // One entry for each of the 34 steps from 3,3 to 36,3.
    EXPECT_EQ(w["path"].size(), 34u);
    // The frames replay the walk: one tile per accepted step, nothing for a turn.
    json at = {3, 3, 0, 4};
    long steps = 0;
    for (const json& f : w["frames"]) {
        int moved = 0;
        // A frame can hold several requests or none. Only accepted ones that are not turns move
        // the walker.
        for (const json& r : f["requests"])
            if (r["accepted"] && !r["turn"]) ++moved;
        const int dx = std::abs(f["walker"][0].get<int>() - at[0].get<int>());
        const int dy = std::abs(f["walker"][1].get<int>() - at[1].get<int>());
        // The larger of the two distances is the number of tiles moved, as a diagonal step changes
        // both axes but counts once: from 3,3 to 4,4 is 1, not 2.
        EXPECT_EQ(std::max(dx, dy), moved) << f;
        steps += moved;
        // Each frame is measured from where the last one ended, so a jump between frames fails
        // even if the walk arrives.
        at = f["walker"];
    }
    EXPECT_EQ(steps, w["steps"].get<long>());
    // The last frame must say that nothing follows; a reader relying on the flag would otherwise
    // wait for more.
    EXPECT_FALSE(w["frames"].back()["more"]);

    // A walk that can't start gives the same kind of answer as a find: status -1 and a named
    // outcome.
    const Answer none = Call(*s, Get("/api/walk", {{"from", "3,3"}, {"to", "5,9"}}));
    EXPECT_FALSE(none.Body["started"]);
    EXPECT_EQ(none.Body["status"], -1);
    EXPECT_EQ(none.Body["outcome"], "wall_or_no_data");
}

TEST(ViewSteps, StreamWhatOneLibraryCallAnswers) {
    const maphost::TileMap map = ExampleMap("arena.map");
    const Point walker{3, 3, 0};
    // The direct answer for the whole 40 x 20 map serves twice, for the full area and then
    // filtered for the ring.
    const auto area = DirectSteps(map, walker, 0, 0, 39, 19);
    auto s = Arena();
    // The corners are given in reverse order and must be accepted as the same rectangle, 0,0 to
    // 39,19.
    const Answer a = Call(*s, Get("/api/steps", {{"from", "3,3"}, {"area", "39,19,0,0"}}));
    ASSERT_EQ(a.Status, 200);
    EXPECT_EQ(a.Body["state"], "complete");
    EXPECT_EQ(a.Body["total"], 800);
    // Vectors compare in order, so the stream must keep the library's sequence of tiles however it
    // is cut into lines.
    EXPECT_EQ(StreamedSteps(a), area);
    EXPECT_EQ(a.Body["reached"].get<long>() + a.Body["unreachable"].get<long>(), 800);

    // A ring reaching off the map: the tiles on the map that the ring rule keeps.
    const Answer ring = Call(*s, Get("/api/steps", {{"from", "3,3"}, {"ring", "2,5"}}));
    std::vector<std::vector<int>> expected;
    // Keeps tiles whose larger axis distance from 3,3 is 2 to 5. That would span -2 to 8 each way;
    // clipped to the map it is 9 x 9 = 81 tiles less the inner 3 x 3, so 72. Tile 4,4 is at
    // distance 1 and drops out.
    for (const auto& r : area)
        if (std::abs(r[0] - 3) <= 5 && std::abs(r[1] - 3) <= 5 && (std::abs(r[0] - 3) >= 2 || std::abs(r[1] - 3) >= 2))
            expected.push_back(r);
    EXPECT_EQ(StreamedSteps(ring), expected);
    // Clipping must be announced in the first line, so a reader knows why there are fewer tiles
    // than the ring suggests.
    EXPECT_NE(ring.Lines.front()["note"].get<std::string>().find("reaches off the 40 x 20 map"), std::string::npos);
}

// A burst of finds during a count of walled-in tiles, each of whose searches floods the map:
// the finds halt the calls in progress, and the count makes them again once the burst is over,
// ending with the records one call of the library answers.
TEST(ViewSteps, CallsHaltedForQuickRequestsAreMadeAgain) {
    maphost::TileMap map(300, 300);
    // Four wall sides enclose the 5 x 5 tiles from 201 to 205, which are exactly the tiles
    // counted. The walker at 5,5 is outside, so no search can end early by reaching its goal.
    for (int i = 200; i <= 206; ++i) map.SetWall(i, 200), map.SetWall(i, 206), map.SetWall(200, i), map.SetWall(206, i);
    const auto expected = DirectSteps(map, {5, 5, 0}, 201, 201, 205, 205);
    Service::Options o;
    o.SliceSeconds = 0.001;
    Service s(map, "", {}, "", o);
    Response job = s.Handle(Get("/api/steps", {{"from", "5,5"}, {"area", "201,201,205,205"}}));
    // Holds the finds back until the job has written its first line; otherwise the burst could be
    // over before there was a call to halt.
    std::atomic<bool> started{false};
    // The finds need a thread of their own, because Stream runs the job on the calling thread and
    // returns only when it ends.
    std::thread finds([&] {
        while (!started) std::this_thread::yield();
        // With a pause of 2 ms after each, 100 finds last at least 200 ms, long enough to overlap
        // many calls of the job.
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(s.Handle(Get("/api/find", {{"from", "5,5"}, {"to", "8,8"}, {"touched", "0"}})).Status, 200);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Answer a;
    job.Stream([&](const std::string& line) {
        started = true;
        a.Lines.push_back(json::parse(line));
        return true;
    });
    // The thread uses the service and the flag by reference, so it must end before either goes out
    // of scope.
    finds.join();
    a.Body = a.Lines.back();
    EXPECT_EQ(a.Body["state"], "complete");
    // Being complete is not enough: a call halted midway and not repeated would leave tiles
    // missing or wrongly unreachable.
    EXPECT_EQ(StreamedSteps(a), expected);
}

TEST(ViewJobs, StopAtTheTimeCapOnCancelAndWhenTheClientGoes) {
    Service::Options o;
    // With no time at all the cap is reached before the first tile is counted, so done is 0, yet
    // the job still ends with a proper last line.
    o.JobSeconds = 0;
    auto capped = Arena(o);
    const Answer steps = Call(*capped, Get("/api/steps", {{"from", "3,3"}, {"area", "0,0,39,19"}}));
    EXPECT_EQ(steps.Body["type"], "done");
    EXPECT_EQ(steps.Body["state"], "time_cap");
    EXPECT_EQ(steps.Body["done"], 0);
    // A run of every scenario has no time cap: it ends with the file.
    const Answer all = Call(*capped, Get("/api/scenarios/run"));
    EXPECT_EQ(all.Body["state"], "complete");
    EXPECT_EQ(all.Body["done"], ArenaScenarios().size());
    capped.reset();

    auto s = Arena();
    Response r = s->Handle(Get("/api/steps", {{"from", "3,3"}, {"area", "0,0,39,19"}}));
    std::vector<json> lines;
    r.Stream([&](const std::string& line) {
        lines.push_back(json::parse(line));
        // Cancels from inside the writer, on the job's own thread, so CancelJobs must not wait for
        // the job to end.
        if (lines.size() == 2) s->CancelJobs();
        return true;
    });
    ASSERT_EQ(lines.back()["type"], "done");
    EXPECT_EQ(lines.back()["state"], "cancelled");
    // The start, one batch of steps and the closing line: a cancelled job adds no further batch.
    EXPECT_EQ(lines.size(), 3u);

    // A writer that fails (the page went away) ends the job with no further line or call.
    Response gone = s->Handle(Get("/api/steps", {{"from", "3,3"}, {"area", "0,0,39,19"}}));
    int written = 0;
    // Accepts the first line and fails on the second. No closing line may follow, since there is
    // nobody left to read it.
    gone.Stream([&](const std::string&) { return ++written < 2; });
    EXPECT_EQ(written, 2);
    // The count is 0 while both Response objects are still in scope, so it follows the running of
    // Stream and not their lifetime.
    EXPECT_EQ(s->RunningJobs(), 0);
}

TEST(ViewScenarios, ListRunOneAndRunAllWithTheBenchsCategories) {
    auto s = Arena();
    const Answer list = Call(*s, Get("/api/scenarios"));
    const size_t n = ArenaScenarios().size();
    ASSERT_EQ(list.Body["scenarios"].size(), n);
    EXPECT_EQ(list.Body["file"], "arena.map.scen");
    const Answer all = Call(*s, Get("/api/scenarios/run"));
    ASSERT_EQ(all.Lines.size(), n + 2);  // start, the results, done
    EXPECT_EQ(all.Body["state"], "complete");
    long counted = 0;
    for (const auto& [k, count] : all.Body["counts"].items()) {
        // Only these names may appear, so a new category in the service has to be added here as
        // well.
        EXPECT_TRUE(k == "found" || k == "outside_window" || k == "unreachable" || k == "wall_or_no_data" ||
                    k == "unexplained" || k == "too_far" || k == "too_long" || k == "other")
            << k;
        counted += count.get<long>();
    }
    // The counts add up to the number of scenarios, so none is dropped from the totals or counted
    // twice.
    EXPECT_EQ(counted, long(n));
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const json& r = all.Lines[i + 1];
        const Answer one = Call(*s, Get("/api/scenario", {{"index", std::to_string(i)}}));
        EXPECT_EQ(one.Body["status"], r["status"]);
        EXPECT_EQ(one.Body["outcome"], r["outcome"]);
        if (r["outcome"] == "found") {
            // The ratio compares the path with the optimum, so it can't fall below 1; the 1e-9
            // only allows for rounding.
            EXPECT_GE(r["ratio"].get<double>(), 1.0 - 1e-9);  // the octile metric cannot beat the optimal
            EXPECT_EQ(one.Body["ratio"], r["ratio"]);
        }
    }
    // Without a scenario file the list is answered as not found, not as an empty list.
    Service bare(ExampleMap("arena.map"), "arena.map", {}, "", {});
    EXPECT_EQ(Call(bare, Get("/api/scenarios")).Status, 404);
}

TEST(ViewScenarios, ACancelledRunResumesWhereItStopped) {
    auto s = Arena();
    const size_t n = ArenaScenarios().size();
    // Two results come before the cancel, and at least two more must remain for the resumed run to
    // show anything.
    ASSERT_GE(n, 4u);
    Response first = s->Handle(Get("/api/scenarios/run"));
    std::vector<json> lines;
    first.Stream([&](const std::string& line) {
        lines.push_back(json::parse(line));
        // The third line is the result of scenario 1, so next must be 2: the first one not yet
        // run.
        if (lines.size() == 3) s->CancelJobs();  // start and two results
        return true;
    });
    const json& stop = lines.back();
    ASSERT_EQ(stop["state"], "cancelled");
    EXPECT_EQ(stop["next"], 2);
    const Answer rest = Call(*s, Get("/api/scenarios/run", {{"from", std::to_string(stop["next"].get<int>())}}));
    EXPECT_EQ(rest.Body["state"], "complete");
    // done counts this run alone, not the two results of the cancelled one.
    EXPECT_EQ(rest.Body["done"], n - 2);
    EXPECT_EQ(rest.Lines[1]["index"], 2);
    // One past the number of scenarios is out of range and is refused up front, before any stream
    // is started.
    EXPECT_EQ(Call(*s, Get("/api/scenarios/run", {{"from", std::to_string(n + 1)}})).Status, 400);
    const Answer page = Call(*s, Get("/api/scenarios", {{"offset", "1"}, {"limit", "2"}}));
    // total stays the size of the whole file, so a reader can tell how many pages there are;
    // offset and limit only choose the part sent, here scenarios 1 and 2.
    EXPECT_EQ(page.Body["total"], n);
    ASSERT_EQ(page.Body["scenarios"].size(), 2u);
    EXPECT_EQ(page.Body["scenarios"][0]["index"], 1);
}

// Long jobs hold slots of their own: one over their number is refused at once, and quick
// requests are answered while every slot is taken.
TEST(ViewQueue, JobsHaveSlotsOfTheirOwn) {
    Service::Options o;
    o.JobSlots = 2;
    auto s = Arena(o);
    const Request job = Get("/api/steps", {{"from", "3,3"}, {"area", "0,0,39,19"}});
    std::vector<Response> jobs;
    std::vector<std::thread> threads;
    // One promise per job reports that its writer has been entered. release goes the other way and
    // holds both there, through a shared future because two threads wait on it.
    std::vector<std::promise<void>> inside(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 2; ++i) {
        jobs.push_back(s->Handle(job));
        ASSERT_TRUE(jobs.back().Stream);
    }
    // The threads start only after both jobs are in the vector. They reach their job by reference,
    // and a later push_back could move the elements under them.
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            bool first = true;
            jobs[size_t(i)].Stream([&](const std::string&) {
                // Only the first line signals and waits; a second set_value on the same promise
                // would throw.
                if (first) inside[size_t(i)].set_value(), released.wait(), first = false;
                return true;
            });
        });
    // Both jobs must be inside their writers before the third request, or the refusal would not be
    // shown with two jobs under way.
    for (auto& p : inside) p.get_future().wait();
    Response busy = s->Handle(job);
    EXPECT_EQ(busy.Status, 503);
    EXPECT_EQ(busy.RetryAfter, 1);
    // A refused job has no stream, so it must be answered from the status and body alone.
    EXPECT_FALSE(busy.Stream);
    // Answering while both writers are stuck also shows that a job holds no lock that a find needs
    // while it writes.
    EXPECT_EQ(s->Handle(Get("/api/find", {{"from", "3,3"}, {"to", "36,3"}})).Status, 200);
    EXPECT_EQ(s->Handle(Get("/api/overrides")).Status, 200);
    release.set_value();
    for (auto& t : threads) t.join();
    // The slot belongs to the Response and not to the run of its stream, so the objects have to be
    // destroyed before a new job is let in.
    jobs.clear();  // the finished jobs give their slots back
    EXPECT_TRUE(s->Handle(job).Stream);
}

// ---- over HTTP

class ViewHttp : public ::testing::Test {
   protected:
    // Port 0 lets the system choose a free port, so tests can run side by side; Port() then tells
    // the client where to connect.
    void SetUp() override {
        service = Arena();
        server = std::make_unique<vexalpath::view::Server>(*service);
        server->Start("127.0.0.1", 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    }
    // Declared first so that it is destroyed last: the server holds a reference to the service and
    // must be gone before it.
    std::unique_ptr<Service> service;
    std::unique_ptr<vexalpath::view::Server> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(ViewHttp, ChecksHostSizesAndSendsNoCors) {
    auto ok = client->Get("/api/find?from=3,3&to=36,3,6");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(json::parse(ok->body)["status"], 34);
    // The port is right and only the name is wrong, as when a foreign name has been pointed at
    // this machine.
    auto rebound = client->Get("/api/map", {{"Host", "attacker.example:" + std::to_string(server->Port())}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    auto big = client->Post("/api/overrides", std::string(100000, 'x'), "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    // The request a browser sends to ask for permission. Refusing it without any allow header
    // keeps another site's script from going on.
    auto options =
        client->Options("/api/find", {{"Origin", "http://attacker.example"}, {"Access-Control-Request-Method", "GET"}});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 403);
    // Refusals must follow the same rules as the good answer: JSON, and no header that opens them
    // to other origins.
    for (const auto* r : {&ok, &rebound, &big, &options}) {
        EXPECT_FALSE((*r)->has_header("Access-Control-Allow-Origin"));
        EXPECT_EQ((*r)->get_header_value("Content-Type").rfind("application/json", 0), 0u);
    }
    EXPECT_EQ(ok->get_header_value("X-Content-Type-Options"), "nosniff");
    // An address that listens on all interfaces must be refused before the server starts, as the
    // view is meant for this machine only.
    EXPECT_THROW(vexalpath::view::Server(*service).Start("0.0.0.0", 0), vexalpath::UsageError);
}

TEST_F(ViewHttp, AClosedConnectionEndsItsJob) {
    // A count of every tile of a 120 x 120 map takes far longer than this test waits.
    server.reset();
    maphost::TileMap open(120, 120);
    service = std::make_unique<Service>(std::move(open), "", std::vector<maphost::Scenario>{}, "", Service::Options{});
    server = std::make_unique<vexalpath::view::Server>(*service);
    server->Start("127.0.0.1", 0);
    // A plain socket lets the test drop the connection in the middle of an answer, at a moment it
    // chooses.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(server->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string req =
        "GET /api/steps?from=60,60&area=0,0,119,119 HTTP/1.1\r\nHost: " + server->HostHeader() + "\r\n\r\n";
    ASSERT_EQ(send(fd, req.data(), req.size(), 0), ssize_t(req.size()));
    char buf[4096];
    std::string got;
    // Waits for the first batch, so the job is known to be running. Reads are joined before
    // searching, since the marker may be split between two of them.
    while (got.find("\"type\":\"steps\"") == std::string::npos) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // 0 would mean that the server closed the connection, and the loop would then never end.
        ASSERT_GT(n, 0);
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(service->RunningJobs(), 1);
    close(fd);
    // Polls for up to 200 x 25 ms = 5 s, as the server may notice the closed connection only at a
    // later write.
    for (int i = 0; i < 200 && service->RunningJobs() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(service->RunningJobs(), 0) << "the job went on after its client left";
}

TEST(ViewCommand, PrintsItsUrlFirstAndStopsCleanlyOnSignals) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // The pipe carries the command's standard output: the child writes to out[1] and the test
        // reads from out[0].
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        // posix_spawn wants an array of pointers to writable characters, so the arguments are
        // arrays and not literals.
        char exe[] = VEXAL_PATH_EXE, view[] = "view";
        char* argv[] = {exe, view, nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, exe, &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // The test must close its own copy of the writing end, or reading to the end below would
        // never finish, even after the child has gone.
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[256] = {};
        // Blocks until the command prints its first line, which therefore has to be flushed at
        // once and not when the program ends.
        ASSERT_TRUE(std::fgets(line, sizeof line, in));
        const std::string url(line);
        EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
        std::string host = url.substr(7, url.find('/', 7) - 7);
        httplib::Client c("127.0.0.1", std::stoi(host.substr(host.find(':') + 1)));
        // Sent right after the line was read, with no wait, so the server must be listening before
        // it prints its URL.
        auto page = c.Get("/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        kill(pid, sig);
        // Reads until the child closes its output, which also waits for it to shut down before its
        // status is collected.
        std::string rest;
        while (std::fgets(line, sizeof line, in)) rest += line;
        fclose(in);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The command has to catch the signal and return 0; being killed by it would make
        // WIFEXITED false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(rest.find(sig == SIGINT ? "stopped (SIGINT)" : "stopped (SIGTERM)"), std::string::npos) << rest;
    }
}

}  // namespace
