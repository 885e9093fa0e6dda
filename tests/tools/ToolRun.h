// Runs the vexal-path executable and captures what it prints.
#ifndef VEXAL_TOOLS_TEST_TOOLRUN_H
#define VEXAL_TOOLS_TEST_TOOLRUN_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
    int Status = -1;
    std::string Out, Err;
};

// Arguments are quoted for the shell; the tool runs with the test's working directory. shell
// runs before the tool in the same shell (e.g. "ulimit -v 100000;").
RunResult RunTool(const std::vector<std::string>& args, const std::string& shell = "");

// A fresh directory for one test's files, removed when the test program ends.
std::string TempDir(const std::string& name);
void WriteFile(const std::string& path, const std::string& text);
std::string Fixture(const std::string& name);
std::string Example(const std::string& name);  // a file of the examples folder

// The rest of the first printed line that starts with key, or "".
std::string Line(const std::string& out, const std::string& key);

struct Image {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    std::array<int, 3> At(int x, int y) const {
        const size_t i = (size_t(y) * size_t(Width) + size_t(x)) * 3;
        return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
    }
};
Image ReadPng(const std::string& file);  // a test failure when it cannot be read

}  // namespace tooltest

#endif
