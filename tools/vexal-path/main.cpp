// vexal-path: runs the pathfinder on a map file (or the embedded map) as its host would.
#include <CLI/CLI.hpp>
#include <iostream>

#include "Commands.h"
#include "MapFiles.h"

using namespace vexalpath;

namespace {

void AddGoalOptions(CLI::App* c, GoalOptions& o) {
    c->add_option("--map", o.map, "Map file, octile or vexal-map format (default: the embedded map)");
    c->add_option("--from", o.from, "Start X,Y[,Z] (default: the map's start; Z: the tile's lowest floor)");
    c->add_option("--to", o.to, "Goal X,Y[,Z] (default: the map's goal)");
    c->add_option("--distance", o.distance, "Goal reached within this many tiles on each axis (0..20)");
    c->add_option("--z-tolerance", o.zTolerance, "Goal reached within this height difference (0..255)");
    c->add_flag("--step-flag", o.stepFlag, "Set the first movement flag (doubles the turn cost)");
    c->add_flag("--turn-flag", o.turnFlag, "Set the second movement flag (doubles the turn cost)");
    c->add_option("--png", o.png, "Also draw the map and the path into this PNG file");
    c->add_option("--scale", o.scale, "Pixels per tile in the PNG (default: fit about 1024 pixels)")
        ->check(CLI::Range(1, 64));
    c->add_flag("--no-draw", o.noDraw, "Do not print the map");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs the Vexal pathfinder on a tile map. Without a command: finds a path on the embedded map "
                 "between its marked points and prints it.",
                 "vexal-path"};
    app.require_subcommand(0, 1);

    GoalOptions find;
    CLI::App* findCmd = app.add_subcommand("find", "One path query: status, points, and the map with the path");
    AddGoalOptions(findCmd, find);

    WalkOptions walk;
    CLI::App* walkCmd =
        app.add_subcommand("walk", "Plays the host for an automatic walk until WalkStep says false");
    AddGoalOptions(walkCmd, walk);
    walkCmd->add_option("--facing", walk.facing, "The walker's first direction, 0 (north) to 7, clockwise")
        ->check(CLI::Range(0, 7));
    walkCmd->add_option("--max-calls", walk.maxCalls, "Stop after this many WalkStep calls");
    walkCmd->add_option("--block", walk.blocks,
                        "Block tile X,Y before WalkStep call CALL (X,Y@CALL; default call 1); repeatable");

    StepsOptions steps;
    CLI::App* stepsCmd = app.add_subcommand("steps", "Steps counts from the walker to a ring or a rectangle of tiles");
    stepsCmd->add_option("--map", steps.map, "Map file (default: the embedded map)");
    stepsCmd->add_option("--from", steps.from, "The walker X,Y[,Z] (default: the map's start)");
    CLI::Option* ring = stepsCmd->add_option("--ring", steps.ring, "Square ring INNER,OUTER around the walker");
    CLI::Option* area = stepsCmd->add_option("--area", steps.area, "Rectangle X1,Y1,X2,Y2");
    ring->excludes(area);
    stepsCmd->add_flag("--step-flag", steps.stepFlag, "Set the first movement flag");
    stepsCmd->add_flag("--turn-flag", steps.turnFlag, "Set the second movement flag");
    stepsCmd->add_option("--png", steps.png, "Also draw a heat map with a legend into this PNG file");
    stepsCmd->add_option("--scale", steps.scale, "Pixels per tile in the PNG")->check(CLI::Range(1, 64));

    BenchOptions bench;
    CLI::App* benchCmd = app.add_subcommand("bench", "Runs a scenario file and compares path lengths to the optimal");
    benchCmd->add_option("--map", bench.map, "Map file the scenarios were written for")->required();
    benchCmd->add_option("--scen", bench.scen, "Scenario file (version 1)")->required();
    benchCmd->add_option("--limit", bench.limit, "Run only the first N scenarios (0: all)");
    benchCmd->add_flag("--json", bench.json, "Print a machine-readable summary");
    benchCmd->add_flag("--details", bench.details, "Also report every scenario");
    benchCmd->add_option("--progress", bench.progress, "Progress bar on stderr: auto, always or never");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "vexal-path: " << e.what() << "\nRun 'vexal-path --help' or 'vexal-path COMMAND --help'.\n";
        return 2;
    }

    try {
        if (*walkCmd) return RunWalk(walk, std::cout);
        if (*stepsCmd) return RunSteps(steps, std::cout);
        if (*benchCmd) return RunBench(bench, std::cout, std::cerr);
        return RunFind(find, std::cout);  // find, or no command: the embedded map's marked points
    } catch (const maphost::ParseError& e) {
        std::cerr << "vexal-path: " << e.what() << "\n";
        return 2;
    } catch (const UsageError& e) {
        std::cerr << "vexal-path: " << e.what() << "\n";
        return 2;
    }
}
