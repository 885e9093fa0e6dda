// Runs the vexal-path executable and captures what it prints.
#ifndef VEXAL_TOOLS_TEST_TOOLRUN_H
#define VEXAL_TOOLS_TEST_TOOLRUN_H

#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
    int Status = -1;
    std::string Out, Err;
};

// Arguments are quoted for the shell; the tool runs with the test's working directory.
RunResult RunTool(const std::vector<std::string>& args);

// A fresh directory for one test's files.
std::string TempDir(const std::string& name);
void WriteFile(const std::string& path, const std::string& text);
std::string Fixture(const std::string& name);

}  // namespace tooltest

#endif
