// vexal-path: runs the pathfinder on a map file (or the embedded map) as its host would.
#include <CLI/CLI.hpp>
#include <iostream>
#include <new>

#include "cli/Commands.h"
#include "Generate.h"
#include "MapFiles.h"
#include "cli/Suggest.h"
#include "view/Server.h"

using namespace vexalpath;

namespace {

// Printed as it stands in the error message and also split by Hints at each ", ", so the separator
// matters. A new command needs its name here as well as an Add function, or it is never suggested.
const char* const kCommands = "find, walk, steps, bench, map, view";

// The two flags do the same to a search; they differ in where a walk passes them.
enum class FlagsFor { Find, Walk, Steps };

// Registers the same two flags in each case; only the help texts differ. CLI11 keeps references to
// the two bools and writes them during the parse, so they must outlive it.
void AddFlagOptions(CLI::App* c, bool& stepFlag, bool& turnFlag, FlagsFor use) {
    const char* costs = "doubles the cost of a turn in the search (14 to 28, 56 with both flags)";
    switch (use) {
        case FlagsFor::Find:
            c->add_flag("--step-flag", stepFlag,
                        std::string("FindPath's stepFlag (the first movement flag): ") + costs);
            c->add_flag("--turn-flag", turnFlag,
                        std::string("FindPath's turnFlag (the second movement flag): ") + costs +
                            "; in a search the same as --step-flag");
            break;
        case FlagsFor::Walk:
            c->add_flag("--step-flag", stepFlag,
                        "StartWalk's stepFlag: doubles the cost of a turn in every plan of the walk, and is handed "
                        "to the host with every step request");
            c->add_flag("--turn-flag", turnFlag,
                        "turnFlag of StartWalk and of every WalkStep: doubles the cost of a turn in the plans made "
                        "by those calls; never handed to the host");
            break;
        case FlagsFor::Steps:
            c->add_flag("--step-flag", stepFlag,
                        std::string("The count's stepFlag: ") + costs + ", in each tile's search");
            c->add_flag(
                "--turn-flag", turnFlag,
                std::string("The count's turnFlag: ") + costs + ", in each tile's search; the same as --step-flag");
            break;
    }
}

// The range on --scale is checked only when the option is given; a default already in scale passes
// through unchecked. The text in what is copied into the help at once and need not live on.
void AddPictureOptions(CLI::App* c, std::string& png, int& scale, bool& wholeMap, const char* what) {
    c->add_option("--png", png, std::string("Also draw ") + what + " into this PNG file");
    c->add_option("--scale", scale,
                  "Pixels per tile in the PNG, 1 to 64 (default: fit about 1024 pixels); pictures stay within 16384 "
                  "pixels a side")
        ->check(CLI::Range(1, 64));
    c->add_flag("--whole-map", wholeMap,
                "Draw the whole map in the PNG, even where the points are small beside it (default: crop around "
                "them)");
}

// Every long option name of a command, for hints after a mistyped one.
std::vector<std::string> OptionNames(const CLI::App* c) {
    // CLI11 returns long names without their dashes. They are put back so that the names compare
    // letter for letter with what was typed; an option with only a short name adds nothing.
    std::vector<std::string> names;
    for (const CLI::Option* o : c->get_options())
        for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    return names;
}

// "Did you mean ...?" for each unexpected word: an option of the command that failed, or a command.
void Hints(std::ostream& err, const CLI::App& app, const CLI::App* used) {
    std::vector<std::string> commands, options = OptionNames(&app);
    // Takes one name per round: in "find, walk, ..." the comma is at 4, so "find" is stored and
    // the list goes on from 6. At the last name find returns npos, substr takes all that is left,
    // and the empty list ends the loop.
    for (std::string list = kCommands; !list.empty();) {
        const size_t comma = list.find(", ");
        commands.push_back(list.substr(0, comma));
        list = comma == std::string::npos ? "" : list.substr(comma + 2);
    }
    // Once a command was recognised, its own options replace those of the program as candidates.
    if (used) options = OptionNames(used);
    // The argument true also collects the words left over inside the subcommand. Each word is
    // copied because it may be cut below.
    for (std::string word : app.remaining(true)) {
        std::string hint;
        if (word.rfind("--", 0) == 0) {
            // Drops a value written with '=': "--sacle=4" is compared as "--sacle", one swap away
            // from "--scale". With "=4" left on, it would be two edits further off and beyond the
            // limit of 2. Without an '=' the whole word stays.
            word = word.substr(0, word.find('='));
            hint = Closest(word, options);
        } else if (!used) {
            // A bare word can be a mistyped command only when none was recognised: "fnd" is one
            // edit from "find". After a command it gets no hint.
            hint = Closest(word, commands);
        }
        // Closest returns an empty string when nothing is near enough, and then nothing is printed
        // for that word.
        if (!hint.empty()) err << "Did you mean '" << hint << "' for '" << maphost::Escape(word) << "'?\n";
    }
}

// Shared by find and walk. AddWalk passes its WalkOptions, which binds here as a GoalOptions, so
// both commands read these settings from the same fields.
void AddGoalOptions(CLI::App* c, GoalOptions& o, FlagsFor use) {
    c->add_option("--map", o.map, "Map file, octile or vexal-map format (default: the embedded map)");
    c->add_option("--from", o.from, "Start X,Y[,Z] (default: the map's start; Z: the tile's lowest floor)");
    c->add_option("--to", o.to, "Goal X,Y[,Z] (default: the map's goal)");
    c->add_option("--distance", o.distance, "Goal reached within this many tiles on each axis (0..20)");
    c->add_option("--z-tolerance", o.zTolerance, "Goal reached within this height difference (0..255)");
    AddFlagOptions(c, o.stepFlag, o.turnFlag, use);
    AddPictureOptions(c, o.png, o.scale, o.wholeMap,
                      use == FlagsFor::Walk ? "the map, the route, the replans and the end" : "the map and the path");
    c->add_flag("--no-draw", o.noDraw, "Do not print the map");
}

// The commands and their options; each Add* fills the options its command runs with.
struct Commands {
    // The options registered by the Add functions refer to these fields directly. The struct must
    // stay at one address from registration until the parse is over; a copy taken earlier would
    // keep its defaults.
    GoalOptions find;
    WalkOptions walk;
    StepsOptions steps;
    BenchOptions bench;
    MapOptions map;
    view::ViewOptions view;
    // Owned by the CLI::App that created them, so they are not deleted here and are valid only
    // while it lives. They are null until the Add functions have run.
    CLI::App *findCmd = nullptr, *walkCmd = nullptr, *stepsCmd = nullptr, *benchCmd = nullptr, *mapCmd = nullptr,
             *viewCmd = nullptr;
};

void AddFind(CLI::App& app, Commands& c) {
    c.findCmd = app.add_subcommand("find", "One path query: status, points, and the map with the path");
    AddGoalOptions(c.findCmd, c.find, FlagsFor::Find);
    c.findCmd->add_flag("--touched", c.find.touched,
                        "In the PNG, shade every tile the search asked the host about (TileDataCallback)");
}

void AddWalk(CLI::App& app, Commands& c) {
    c.walkCmd = app.add_subcommand("walk", "Plays the host for an automatic walk until WalkStep says false");
    AddGoalOptions(c.walkCmd, c.walk, FlagsFor::Walk);
    c.walkCmd->add_option("--facing", c.walk.facing, "The walker's first direction, 0 (north) to 7, clockwise")
        ->check(CLI::Range(0, 7));
    // Has no range check here; RunWalk refuses values below 1.
    c.walkCmd->add_option("--max-calls", c.walk.maxCalls, "Stop after this many WalkStep calls");
    // Collected as raw text, since a tile can be checked only against the map, which is loaded
    // later in RunWalk.
    c.walkCmd->add_option("--block", c.walk.blocks,
                          "Block tile X,Y before WalkStep call CALL (X,Y@CALL; default call 1); repeatable");
}

void AddSteps(CLI::App& app, Commands& c) {
    StepsOptions& o = c.steps;
    CLI::App* cmd = c.stepsCmd =
        app.add_subcommand("steps", "Steps counts from the walker to a ring or a rectangle of tiles");
    cmd->add_option("--map", o.map, "Map file (default: the embedded map)");
    cmd->add_option("--from", o.from, "The walker X,Y[,Z] (default: the map's start)");
    CLI::Option* ring =
        cmd->add_option("--ring", o.ring, "Square ring INNER,OUTER around the walker (tiles off the map are left out)");
    CLI::Option* area = cmd->add_option("--area", o.area, "Rectangle X1,Y1,X2,Y2 (clipped to the map)");
    // Giving both is a parse error, so RunSteps never gets a ring and an area together from the
    // command line.
    ring->excludes(area);
    AddFlagOptions(cmd, o.stepFlag, o.turnFlag, FlagsFor::Steps);
    cmd->add_option("--png", o.png, "Also draw a heat map of the counted tiles into this PNG file");
    cmd->add_option("--scale", o.scale, "Pixels per tile in the PNG, 1 to 64")->check(CLI::Range(1, 64));
    cmd->add_option("--progress", o.progress, "Progress bar on stderr: auto, always or never");
}

void AddBench(CLI::App& app, Commands& c) {
    BenchOptions& o = c.bench;
    CLI::App* cmd = c.benchCmd =
        app.add_subcommand("bench", "Runs a scenario file and compares path lengths to the optimal");
    // Without --map and --scen the parse fails and main returns 2; unlike the other commands, this
    // one does not fall back on the embedded map.
    cmd->add_option("--map", o.map, "Map file the scenarios were written for")->required();
    cmd->add_option("--scen", o.scen, "Scenario file (version 1)")->required();
    cmd->add_option("--limit", o.limit, "Run only the first N scenarios (0: all)");
    cmd->add_flag("--json", o.json, "Print a machine-readable summary");
    cmd->add_flag("--details", o.details, "Also report every scenario");
    cmd->add_option("--progress", o.progress, "Progress bar on stderr: auto, always or never");
    cmd->add_option("--repeat", o.repeat, "Run each query this many times; the fastest counts (default 1)")
        ->check(CLI::Range(1, 100));
    cmd->add_option("--against", o.against,
                    "Another build of the pathfinder library (a .so): runs every query on both in turn, reports "
                    "the time ratios and checks that both answer and call the host alike (exit 1 when not)");
    // The pointer is kept so that --strict below can exclude it: the two ask for opposite
    // treatment of a scenario file that does not fit.
    CLI::Option* force = cmd->add_flag(
        "--force", o.force,
        "Run a scenario file that does not fit the map (it names another map file, or puts points on walls or "
        "tiles without data); its problems become warnings");
    cmd->add_flag("--strict", o.strict, "Refuse a scenario file that does not fit the map (the default)")
        ->excludes(force);
}

void AddMap(CLI::App& app, Commands& c) {
    MapOptions& o = c.map;
    CLI::App* cmd = c.mapCmd =
        app.add_subcommand("map", "Shows a map, read or generated; --write saves it, --scen writes scenarios for it");
    CLI::Option* file = cmd->add_option("--map", o.map, "Map file (default: the embedded map)");
    // A map is either read or generated, hence the exclusion of --map. The pointer is kept because
    // --size depends on it.
    CLI::Option* generate =
        cmd->add_option("--generate", o.generate, "Generate a map of this kind: rooms, maze, random or open")
            ->excludes(file);
    // Without --generate, --size is a parse error rather than silently ignored.
    cmd->add_option("--size", o.size, "Side of the generated map in tiles (default 512)")
        ->check(CLI::Range(maphost::kMinGeneratedSide, maphost::kMaxGeneratedSide))
        ->needs(generate);
    // Has no needs() on purpose of its double use: it also seeds scenarios written for a map that
    // was read from a file.
    cmd->add_option("--seed", o.seed, "Seed of the generated map and scenarios (default 1)");
    CLI::Option* scen = cmd->add_option(
        "--scen", o.scen,
        "Write scenarios for the map to this file, with optimal lengths (they name the map file of --write or "
        "--map)");
    // Tied to --scen in the same way as --size is to --generate.
    cmd->add_option("--count", o.count, "Number of scenarios for --scen (default 400)")
        ->check(CLI::Range(1, 1000000))
        ->needs(scen);
    cmd->add_option("--write", o.write, "Write the map to this file");
    cmd->add_option("--format", o.format, "Format for --write: vexal or octile (default: the map's own)");
    cmd->add_flag("--no-draw", o.noDraw, "Do not print the map");
    cmd->add_option("--png", o.png, "Also draw the whole map into this PNG file");
    cmd->add_option("--scale", o.scale, "Pixels per tile in the PNG, 1 to 64 (default: fit about 1024 pixels)")
        ->check(CLI::Range(1, 64));
}

void AddView(CLI::App& app, Commands& c) {
    view::ViewOptions& o = c.view;
    CLI::App* cmd = c.viewCmd =
        app.add_subcommand("view", "Serves a page on loopback that shows the map and runs the pathfinder on it");
    cmd->add_option("--map", o.map, "Map file (default: the embedded map)");
    cmd->add_option("--scen", o.scen, "Scenario file for the page's scenario table");
    cmd->add_option("--port", o.port, "Port to listen on (default: a free one; one view per port)")
        ->check(CLI::Range(0, 65535));
    cmd->add_option("--bind", o.bind, "Loopback address to listen on: 127.0.0.1 (default) or ::1");
}

// Runs the command given, or find on the embedded map's marked points without one.
int Run(const Commands& c) {
    // An App converts to true when it was given on the command line. All the pointers are
    // dereferenced, so every Add function must have run before. The find command has no test of
    // its own: it shares the last line with the case of no command, where c.find holds its
    // defaults.
    if (*c.walkCmd) return RunWalk(c.walk, std::cout);
    if (*c.stepsCmd) return RunSteps(c.steps, std::cout, std::cerr);
    if (*c.mapCmd) return RunMap(c.map, std::cout);
    if (*c.benchCmd) return RunBench(c.bench, std::cout, std::cerr);
    if (*c.viewCmd) return view::RunView(c.view, std::cout);
    return RunFind(c.find, std::cout);
}

}  // namespace

// Works in two stages, each with its own try block: the parse fills the Commands struct, then Run
// carries out the chosen command. The exit status is the command's own result, such as 1 for a
// walk that did not arrive, while bad usage and failures caught here give 2, so a script can tell
// the two apart.
int main(int argc, char** argv) {
    CLI::App app{
        "Runs the Vexal pathfinder on a tile map. Without a command: finds a path on the embedded map "
        "between its marked points and prints it.",
        "vexal-path"};
    // No command is allowed, which means find. The upper limit of one is why the first entry of
    // get_subcommands is enough for the hints below.
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("vexal-path ") + VEXAL_VERSION, "Print the version and exit");
    Commands commands;
    // The braced list works because all six functions have exactly the same signature; one with
    // another signature would not compile here. They must run before the parse, which knows only
    // what has been registered.
    for (auto add : {AddFind, AddWalk, AddSteps, AddBench, AddMap, AddView}) add(app, commands);

    try {
        // CLI11 reports requests for help and version as exceptions too. They derive from its
        // ParseError, so their handlers have to come first; otherwise --help would be printed as
        // an error and return 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Prints the help text and returns the status CLI11 assigns to it, which is 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "vexal-path: " << e.what() << "\n";
        // Only leftover words get hints. Other parse errors, such as a --scale of 65 or a missing
        // required option, have just their own message and the pointer to the help.
        if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
            const std::vector<CLI::App*> used = app.get_subcommands();
            // With no command recognised, Hints gets null and compares bare words with the command
            // names; otherwise it looks only at that command's options.
            Hints(std::cerr, app, used.empty() ? nullptr : used.front());
            if (used.empty()) std::cerr << "The commands are: " << kCommands << ".\n";
        }
        std::cerr << "Run 'vexal-path --help' or 'vexal-path COMMAND --help'.\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "vexal-path: out of memory\n";
        return 2;
    }

    try {
        // Exceptions from the command end up in the handlers below, and each of them returns 2.
        return Run(commands);
    } catch (const maphost::ParseError& e) {
        // This is maphost's own ParseError, unrelated to the one CLI11 throws in the stage above.
        std::cerr << "vexal-path: " << e.what() << "\n";
        return 2;
    } catch (const UsageError& e) {
        std::cerr << "vexal-path: " << e.what() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        // Pushes out what the command has printed so far, so that it appears ahead of the error
        // message.
        std::cout.flush();
        std::cerr << "vexal-path: out of memory\n";
        return 2;
    } catch (const std::exception& e) {
        // Has to stay the last handler: placed earlier, it would also take std::bad_alloc, and the
        // flush and the plain message above would be skipped.
        std::cerr << "vexal-path: " << e.what() << "\n";
        return 2;
    }
}
