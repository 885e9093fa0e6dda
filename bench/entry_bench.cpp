// How long the desktop entry's reader takes to answer for whatever stands at the entry's path:
// an entry of ours, and the odd files it refuses at once (a FIFO, a link to /dev/zero, a
// 512 MiB file, sparse so the run needs no disk space).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "DesktopEntry.h"
#include "Main.h"

namespace {

namespace fd = vexal::desktop::freedesktop;

class Folder {
   public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexal-entry-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_Path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string Entry() const { return m_Path + "/app.desktop"; }

   private:
    std::string m_Path;
};

const char kOwn[] = "[Desktop Entry]\nType=Application\nName=Vexal\nExec=/opt/vexal\nX-Vexal-Generated=true\n";

void Answer(benchmark::State& state, const std::function<void(const std::string&)>& make, fd::EntryFile expected) {
    Folder folder;
    make(folder.Entry());
    for (auto _ : state) {
        const fd::ReadEntry read = fd::ReadEntryFile(folder.Entry());
        if (read.State != expected) state.SkipWithError("unexpected answer");
        benchmark::DoNotOptimize(read);
    }
}

void OwnEntry(benchmark::State& state) {
    Answer(
        state, [](const std::string& path) { std::ofstream(path) << kOwn; }, fd::EntryFile::Own);
}
void Fifo(benchmark::State& state) {
    Answer(
        state, [](const std::string& path) { mkfifo(path.c_str(), 0600); }, fd::EntryFile::Foreign);
}
void LinkToDevZero(benchmark::State& state) {
    Answer(
        state, [](const std::string& path) { symlink("/dev/zero", path.c_str()); }, fd::EntryFile::Foreign);
}
void File512MiB(benchmark::State& state) {
    Answer(
        state,
        [](const std::string& path) {
            std::ofstream(path) << kOwn;
            truncate(path.c_str(), off_t{512} << 20);
        },
        fd::EntryFile::Foreign);
}

BENCHMARK(OwnEntry);
BENCHMARK(Fifo);
BENCHMARK(LinkToDevZero);
BENCHMARK(File512MiB);

}  // namespace

int main(int argc, char** argv) { return vexalbench::RunBenchmarks(argc, argv); }
