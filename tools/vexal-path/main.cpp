// vexal-path: runs the pathfinder on a map file (or the embedded map) as its host would.
#include <CLI/CLI.hpp>
#include <iostream>
#include <new>

#include "Commands.h"
#include "MapFiles.h"
#include "ViewServer.h"

using namespace vexalpath;

namespace {

// Declares the commands and their options, parses the command line into one options struct per
// command, and passes the chosen struct to its Run function, whose result becomes the exit status.
// Parsing and running have separate try blocks: the first handles help requests and command-line
// mistakes, the second errors raised by the work itself. Errors caught in either block are
// reported on stderr with status 2, while results go to stdout.
const char* const kCommands = "find, walk, steps, bench, map, view";

// The parser keeps references to both variables and writes to them during app.parse, so they must
// outlive the App's use of them. Shared by find, walk and steps, which keeps the two flags the
// same in each.
void AddFlagOptions(CLI::App* c, bool& stepFlag, bool& turnFlag) {
    c->add_flag("--step-flag", stepFlag,
                "Movement flag 1: doubles the cost of a turn in every search (14 to 28, 56 with --turn-flag); a walk "
                "also hands it to every step request");
    c->add_flag("--turn-flag", turnFlag,
                "Movement flag 2: doubles the cost of a turn in every search (14 to 28, 56 with --step-flag); a walk "
                "passes it to every WalkStep, so the plans made on the way use it too");
}

// Options common to find and walk. The defaults are whatever the struct holds when it is passed
// in, since an option that is not given leaves its field untouched.
void AddGoalOptions(CLI::App* c, GoalOptions& o) {
    c->add_option("--map", o.map, "Map file, octile or vexal-map format (default: the embedded map)");
    c->add_option("--from", o.from, "Start X,Y[,Z] (default: the map's start; Z: the tile's lowest floor)");
    c->add_option("--to", o.to, "Goal X,Y[,Z] (default: the map's goal)");
    c->add_option("--distance", o.distance, "Goal reached within this many tiles on each axis (0..20)");
    c->add_option("--z-tolerance", o.zTolerance, "Goal reached within this height difference (0..255)");
    AddFlagOptions(c, o.stepFlag, o.turnFlag);
    c->add_option("--png", o.png, "Also draw the map and the path into this PNG file");
    // The range check refuses a typed 0, so the automatic scale is reached by leaving the option
    // out, not by asking for it.
    c->add_option("--scale", o.scale,
                  "Pixels per tile in the PNG, 1 to 64 (default: fit about 1024 pixels); pictures stay within 16384 "
                  "pixels a side")
        ->check(CLI::Range(1, 64));
    c->add_flag("--no-draw", o.noDraw, "Do not print the map");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs the Vexal pathfinder on a tile map. Without a command: finds a path on the embedded map "
                 "between its marked points and prints it.",
                 "vexal-path"};
    // Zero or one command: a bare call is allowed and ends in RunFind below, while two commands in
    // one call are refused.
    app.require_subcommand(0, 1);

    // This struct also serves a call without any command. The find options belong to the
    // subcommand, so in that case it keeps its defaults.
    GoalOptions find;
    CLI::App* findCmd = app.add_subcommand("find", "One path query: status, points, and the map with the path");
    AddGoalOptions(findCmd, find);

    WalkOptions walk;
    CLI::App* walkCmd =
        app.add_subcommand("walk", "Plays the host for an automatic walk until WalkStep says false");
    // The walk takes every goal option of find and adds its own below, so a change in
    // AddGoalOptions affects both commands.
    AddGoalOptions(walkCmd, walk);
    // There are eight directions, and a value outside 0..7 is refused while parsing, before
    // RunWalk sees it.
    walkCmd->add_option("--facing", walk.facing, "The walker's first direction, 0 (north) to 7, clockwise")
        ->check(CLI::Range(0, 7));
    walkCmd->add_option("--max-calls", walk.maxCalls, "Stop after this many WalkStep calls");
    walkCmd->add_option("--block", walk.blocks,
                        "Block tile X,Y before WalkStep call CALL (X,Y@CALL; default call 1); repeatable");

    StepsOptions steps;
    CLI::App* stepsCmd = app.add_subcommand("steps", "Steps counts from the walker to a ring or a rectangle of tiles");
    stepsCmd->add_option("--map", steps.map, "Map file (default: the embedded map)");
    stepsCmd->add_option("--from", steps.from, "The walker X,Y[,Z] (default: the map's start)");
    CLI::Option* ring = stepsCmd->add_option(
        "--ring", steps.ring, "Square ring INNER,OUTER around the walker (tiles off the map are left out)");
    CLI::Option* area = stepsCmd->add_option("--area", steps.area, "Rectangle X1,Y1,X2,Y2 (clipped to the map)");
    // A ring and a rectangle are two ways to name the tiles, so giving both is a parse error.
    // Giving neither passes the parser and is left to RunSteps.
    ring->excludes(area);
    AddFlagOptions(stepsCmd, steps.stepFlag, steps.turnFlag);
    stepsCmd->add_option("--png", steps.png, "Also draw a heat map of the counted tiles into this PNG file");
    stepsCmd->add_option("--scale", steps.scale, "Pixels per tile in the PNG, 1 to 64")->check(CLI::Range(1, 64));
    stepsCmd->add_option("--progress", steps.progress, "Progress bar on stderr: auto, always or never");

    BenchOptions bench;
    CLI::App* benchCmd = app.add_subcommand("bench", "Runs a scenario file and compares path lengths to the optimal");
    // Unlike the other commands, bench has no embedded default: both the map and the scenario file
    // must be given, or parsing fails.
    benchCmd->add_option("--map", bench.map, "Map file the scenarios were written for")->required();
    benchCmd->add_option("--scen", bench.scen, "Scenario file (version 1)")->required();
    benchCmd->add_option("--limit", bench.limit, "Run only the first N scenarios (0: all)");
    benchCmd->add_flag("--json", bench.json, "Print a machine-readable summary");
    benchCmd->add_flag("--details", bench.details, "Also report every scenario");
    benchCmd->add_option("--progress", bench.progress, "Progress bar on stderr: auto, always or never");
    benchCmd->add_flag("--strict", bench.strict, "Refuse scenarios that name another map file");

    MapOptions mapOpts;
    CLI::App* mapCmd = app.add_subcommand("map", "Shows a map; --write saves it (the embedded map by default)");
    mapCmd->add_option("--map", mapOpts.map, "Map file (default: the embedded map)");
    mapCmd->add_option("--write", mapOpts.write, "Write the map to this file");
    mapCmd->add_option("--format", mapOpts.format, "Format for --write: vexal or octile (default: the map's own)");
    mapCmd->add_flag("--no-draw", mapOpts.noDraw, "Do not print the map");

    view::ViewOptions viewOpts;
    CLI::App* viewCmd = app.add_subcommand("view", "Serves a page on loopback that shows the map and runs the pathfinder on it");
    viewCmd->add_option("--map", viewOpts.map, "Map file (default: the embedded map)");
    viewCmd->add_option("--scen", viewOpts.scen, "Scenario file for the page's scenario table");
    // The check covers the whole range of port numbers. Port 0 is allowed, which by socket
    // convention lets the system choose a free one.
    viewCmd->add_option("--port", viewOpts.port, "Port to listen on (default: a free one)")->check(CLI::Range(0, 65535));
    viewCmd->add_option("--bind", viewOpts.bind, "Loopback address to listen on: 127.0.0.1 (default) or ::1");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // The help exceptions derive from CLI::ParseError, so they have to be caught before it;
        // otherwise asking for help would be reported as a mistake with status 2. app.exit prints
        // the help text and returns the success status.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "vexal-path: " << e.what() << "\n";
        // Leftover arguments with no command recognised usually mean a mistyped command:
        // 'vexal-path fnd' lands here and gets the list. With a valid command, the leftover is a
        // stray argument to that command and the list would not help.
        if (dynamic_cast<const CLI::ExtrasError*>(&e) && app.get_subcommands().empty())
            std::cerr << "The commands are: " << kCommands << ".\n";
        std::cerr << "Run 'vexal-path --help' or 'vexal-path COMMAND --help'.\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "vexal-path: out of memory\n";
        return 2;
    }

    try {
        // A subcommand converts to true when it was present on the command line. As at most one
        // can be, the order of these tests does not matter, but the RunFind fallback must stay
        // last.
        if (*walkCmd) return RunWalk(walk, std::cout);
        if (*stepsCmd) return RunSteps(steps, std::cout, std::cerr);
        if (*mapCmd) return RunMap(mapOpts, std::cout);
        if (*benchCmd) return RunBench(bench, std::cout, std::cerr);
        if (*viewCmd) return view::RunView(viewOpts, std::cout);
        return RunFind(find, std::cout);  // find, or no command: the embedded map's marked points
    } catch (const maphost::ParseError& e) {
        // This is the map library's ParseError, not the CLI one handled above; it reports text
        // that could not be parsed, such as a malformed map.
        std::cerr << "vexal-path: " << e.what() << "\n";
        return 2;
    } catch (const UsageError& e) {
        // UsageError is a std::runtime_error, so the std::exception handler at the end would catch
        // it too, with the same message and status.
        std::cerr << "vexal-path: " << e.what() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        // Flushing first puts the results printed so far ahead of the error message when both
        // streams go to the same place.
        std::cout.flush();
        std::cerr << "vexal-path: out of memory\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vexal-path: " << e.what() << "\n";
        return 2;
    }
}
