#include "ToolRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tooltest {

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string TempDir(const std::string& name) {
    const std::string dir = ::testing::TempDir() + "vexal_tool_" + std::to_string(getpid()) + "_" + name;
    const std::string cmd = "rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir);
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot make " + dir);
    return dir;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Fixture(const std::string& name) { return std::string(TOOL_FIXTURES) + "/" + name; }

RunResult RunTool(const std::vector<std::string>& args) {
    static int counter = 0;
    const std::string base = ::testing::TempDir() + "vexal_run_" + std::to_string(getpid()) + "_" +
                             std::to_string(++counter);
    std::string cmd = Quote(VEXAL_PATH_EXE);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(base + ".out") + " 2>" + Quote(base + ".err");
    const int raw = std::system(cmd.c_str());
    RunResult r;
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.Out = Slurp(base + ".out");
    r.Err = Slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

}  // namespace tooltest
