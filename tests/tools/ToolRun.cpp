// Running the vexal-path executable from the tests, temporary folders and reading PNG files back.
#include "ToolRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <png.h>

namespace tooltest {

namespace {

// Runs the tool through the shell, with its output sent to temporary files that are read back and
// deleted, and gives tests their scratch folders and decoded images. RunTool quotes the executable
// and each argument, then collects status, output and errors in one result. Names in the temporary
// folder carry the process id, so test programs running side by side do not collide.
std::string Quote(const std::string& s) {
    std::string q = "'";
    // Inside single quotes the shell treats no character specially, so a quote has to close the
    // string, add an escaped quote and open it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Slurp(const std::string& path) {
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every folder TempDir made, removed at exit.
struct Folders {
    std::vector<std::string> Made;
    ~Folders() {
        for (const std::string& dir : Made) std::filesystem::remove_all(dir);
    }
};
Folders& Made() {
    // Built on first use and destroyed at normal program exit, which is when the folders are
    // deleted.
    static Folders folders;
    return folders;
}

}  // namespace

std::string TempDir(const std::string& name) {
    const std::string dir = ::testing::TempDir() + "vexal_tool_" + std::to_string(getpid()) + "_" + name;
    // Leftovers must go first, because create_directories returns false for a folder that already
    // exists and that would throw below.
    std::filesystem::remove_all(dir);
    if (!std::filesystem::create_directories(dir)) throw std::runtime_error("cannot make " + dir);
    Made().Made.push_back(dir);
    return dir;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Fixture(const std::string& name) { return std::string(TOOL_FIXTURES) + "/" + name; }
std::string Example(const std::string& name) { return std::string(TOOL_EXAMPLES) + "/" + name; }

std::string Line(const std::string& out, const std::string& key) {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(key, 0) == 0) return l.substr(key.size());
    return "";
}

Image ReadPng(const std::string& file) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&img, file.c_str())) {
        ADD_FAILURE() << file << ": " << img.message;
        return out;
    }
    img.format = PNG_FORMAT_RGB;
    out.Width = int(img.width);
    out.Height = int(img.height);
    out.Rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.Rgb.data(), 0, nullptr)) ADD_FAILURE() << img.message;
    png_image_free(&img);
    return out;
}

RunResult RunTool(const std::vector<std::string>& args, const std::string& shell) {
    // Numbers the runs, so each call gets its own pair of output files.
    static int counter = 0;
    const std::string base =
        ::testing::TempDir() + "vexal_run_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    // The shell prefix goes in unquoted, since it has to work as shell code.
    std::string cmd = shell + Quote(VEXAL_PATH_EXE);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(base + ".out") + " 2>" + Quote(base + ".err");
    const int raw = std::system(("(" + cmd + ")").c_str());
    RunResult r;
    // A death by signal becomes 128 plus its number, the shell's own convention: signal 9 gives
    // 137.
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.Out = Slurp(base + ".out");
    r.Err = Slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

}  // namespace tooltest
