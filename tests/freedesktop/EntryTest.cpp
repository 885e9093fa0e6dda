// The desktop entry: identity and tasks as the Desktop Entry rules want them, hostile text
// included, written safely and only when it changes, and never over a file that is not ours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "DesktopEntry.h"
#include "FreedesktopSide.h"
#include "LibraryState.h"
#include "TestBus.h"
#include "VexalNotifications.h"

#include <QString>

namespace vexal::desktop::freedesktop {
namespace {

using fdtest::DataHome;
using fdtest::ReadFile;

// A row for the two value tables below. `text` is what the app hands over, `expected` the exact
// bytes for the file, and nullopt says that the value cannot be written at all.
struct ValueCase {
    const char* what;
    std::wstring text;
    std::optional<std::string> expected;
};

// U+FFFD in UTF-8, `count` times: a replaced character leaves one mark each, so the seven controls
// in the table below give seven marks, not one for the whole run.
std::string Replacements(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\xEF\xBF\xBD";
    return text;
}

// Rows where each character counts: `\r\n` becomes two spaces, not one, and spaces at either end
// become `\s` while inner ones stay. U+00A0 and U+00FF stand just past the C1 controls and must
// survive. The code points above U+FFFF are written as one wide character, which relies on the
// 32-bit `wchar_t` of Linux.
TEST(EntryValues, NamesAreOneEscapedLine) {
    const std::vector<ValueCase> cases = {
        {"plain", L"Move to current display Vexal 2", "Move to current display Vexal 2"},
        {"backslash", L"C:\\Games", "C:\\\\Games"},
        {"outer spaces", L"  two  ", "\\s\\stwo\\s\\s"},
        {"only spaces", L"   ", "\\s\\s\\s"},
        {"line breaks and tabs", L"a\nb\r\nc\td", "a b  c d"},
        {"C0, DEL and C1 controls",
         std::wstring(L"a") + L'\x01' + L'\x1F' + L'\x7F' + L'\x80' + L'\x85' + L'\x9B' + L'\x9F' + L"b",
         "a" + Replacements(7) + "b"},
        {"next to the C1 range", std::wstring(L"~\xA0\xFF"), "~\xC2\xA0\xC3\xBF"},
        {"non-characters and lone surrogates", std::wstring(L"\xFFFF") + static_cast<wchar_t>(0xD800),
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"list and group characters stay", L"a;b=c[d]%e", "a;b=c[d]%e"},
        {"beyond ASCII", L"Spiel \x00FC\x0628 \x1F3AE", "Spiel \xC3\xBC\xD8\xA8 \xF0\x9F\x8E\xAE"},
    };
    // The expected text is dereferenced unchecked, so each row of this table must hold one;
    // nullopt is for the Exec table.
    for (const ValueCase& c : cases) EXPECT_EQ(NameValue(c.text), *c.expected) << c.what;
}

// Two layers of escaping meet in an Exec value. Inside double quotes a backslash goes before `"`,
// `$`, a backtick and a backslash; then each backslash is doubled again, as in any string of the
// file. So `/opt/a\b` has two backslashes after the first layer and four in the file, while `$`
// ends up behind two. A percent sign is doubled with or without quotes, since a single one would
// start a field code.
TEST(EntryValues, ExecArgumentsAreQuotedAndEscaped) {
    const std::vector<ValueCase> cases = {
        {"plain", L"/usr/games/vexal", "/usr/games/vexal"},
        {"percent outside quotes", L"/opt/100%/vexal", "/opt/100%%/vexal"},
        {"space", L"/opt/My Games/vexal", "\"/opt/My Games/vexal\""},
        {"double quote", L"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"backslash: four in the file", L"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"dollar and backtick", L"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
        {"percent inside quotes", L"/opt/50% off", "\"/opt/50%% off\""},
        {"single quote", L"/opt/it's", "\"/opt/it's\""},
        {"shell characters", L"/opt/a;b&c|d<e>f~g*h?i#j(k)", "\"/opt/a;b&c|d<e>f~g*h?i#j(k)\""},
        {"equals sign", L"/opt/a=b", "/opt/a=b"},
        {"empty", L"", "\"\""},
        {"beyond ASCII", L"/opt/spi\x00E9l", "/opt/spi\xC3\xA9l"},
        {"newline: not writable", L"/opt/a\nb", std::nullopt},
        {"tab: not writable", L"/opt/a\tb", std::nullopt},
        {"control: not writable", L"/opt/a\x1B", std::nullopt},
        {"lone surrogate: not writable", std::wstring(L"/opt/") + static_cast<wchar_t>(0xDC00), std::nullopt},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(ExecArgument(c.text), c.expected) << c.what;
    // 0xC3 opens a two-byte sequence and nothing follows it. A path like this can exist on Linux,
    // so the UTF-8 variant has to refuse it rather than write a broken line.
    EXPECT_EQ(ExecArgumentUtf8("/opt/\xC3"), std::nullopt) << "a path that is not UTF-8";
}

// With `/usr/bin/env` in front, the first word of the line has no percent sign, and the real
// program becomes an argument. That brings in env's own rules: `/opt/a=b/100%/vexal` would be read
// as a variable and `-100%` as an option, so both give nullopt. Without a percent sign env is not
// used, and the equals sign does no harm.
TEST(EntryValues, AProgramWithAPercentStartsThroughEnv) {
    struct ProgramCase {
        const char* what;
        std::string program;
        std::optional<std::string> expected;
    };
    const std::vector<ProgramCase> cases = {
        {"plain", "/usr/games/vexal", "/usr/games/vexal"},
        {"an equals sign alone is fine", "/opt/a=b/vexal", "/opt/a=b/vexal"},
        {"percent", "/opt/100%/vexal", "/usr/bin/env /opt/100%%/vexal"},
        {"percent and space", "/opt/100% Games/vexal", "/usr/bin/env \"/opt/100%% Games/vexal\""},
        {"percent and equals: env would set a variable", "/opt/a=b/100%/vexal", std::nullopt},
        {"percent and a leading dash: env would read an option", "-100%", std::nullopt},
        {"not UTF-8", "/opt/100%/\xC3", std::nullopt},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(ExecProgram(c.program), c.expected) << c.what;
}

// Each test starts from a freshly loaded side and a data folder of its own.
class Entry : public ::testing::Test {
   protected:
    // `m_Data` is a member, so its folder exists and XDG_DATA_HOME points there before this runs.
    // The resets drop what an earlier test left in memory.
    void SetUp() override {
        ResetSide();
        notifications::ResetLibraryState();
    }
    // Runs before `m_Data` is destroyed, so the state is reset while the data folder is still in
    // place.
    void TearDown() override {
        ResetSide();
        notifications::ResetLibraryState();
    }

    // A missing entry reads as an empty string, so a comparison with `Identity` fails plainly
    // instead of throwing.
    std::string Read() const { return ReadFile(m_Data.EntryPath()); }
    // Tells a replaced file from an untouched one. A replacement is created while the old file
    // still exists, so the two cannot share a number. 0 stands for no file.
    ino_t Inode() const {
        struct stat info {};
        return stat(m_Data.EntryPath().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    void ExpectValid() const {
        std::string report;
        EXPECT_TRUE(fdtest::ValidDesktopFile(m_Data.EntryPath(), &report)) << report << Read();
    }
    // Throws when the applications folder does not exist. The order of the names is unspecified,
    // so compare the result directly only where a single name is expected.
    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(m_Data.Path() + "/applications"))
            names.push_back(item.path().filename().string());
        return names;
    }
    // An entry starts the running program, which is this test program here. The result is
    // dereferenced unchecked, so the test program must stand at a path that `ExecProgram` accepts.
    static std::string OwnExec() { return *ExecProgram(fdtest::ExecutablePath()); }
    // The whole first group, byte for byte, key order included. `name` must be given as it stands
    // in the file, already escaped, and `actions` with its closing semicolon, as in `window-1;`.
    // Without actions the key is left out altogether, not written empty.
    static std::string Identity(const std::string& name, const std::string& actions = "") {
        return "[Desktop Entry]\nType=Application\nVersion=1.4\nName=" + name + "\nExec=" + OwnExec() + "\n" +
               (actions.empty() ? "" : "Actions=" + actions + "\n") + "X-Vexal-Generated=true\n";
    }

    // Its constructor sets XDG_DATA_HOME and its destructor unsets the variable and deletes the
    // folder, so whatever a test writes below it goes away by itself.
    DataHome m_Data;
};

// `DataHome` makes only the bare folder, so the first registration has to create `applications` as
// well.
TEST_F(Entry, RegisterWritesTheIdentityInNewFolders) {
    RegisterApp(fdtest::AppId(), L"Vexal");
    EXPECT_EQ(Read(), Identity("Vexal"));
    ExpectValid();
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"Microsoft.SampleCppWinRtApp.desktop"})
        << "no temporary file is left behind";
    // An empty display name would make an entry without a name: the id names it instead.
    RegisterApp(fdtest::AppId(), L"");
    // The same application id leads to the same file, so the second call replaces the first
    // identity.
    EXPECT_EQ(Read(), Identity("Microsoft.SampleCppWinRtApp"));
}

// Under the XDG Base Directory rules a relative XDG_DATA_HOME counts as invalid and is ignored, so
// both rounds must end in `$HOME/.local/share`.
TEST_F(Entry, WithoutDataHomeTheEntryGoesUnderHome) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    // The cast gives both list elements the same type; a bare nullptr next to a string literal
    // would not let the loop deduce one.
    for (const char* dataHome : {static_cast<const char*>(nullptr), "relative/data"}) {
        if (dataHome)
            setenv("XDG_DATA_HOME", dataHome, 1);
        else
            unsetenv("XDG_DATA_HOME");
        // HOME points into the test's own folder, so the fallback never touches the real home of
        // whoever runs the tests.
        setenv("HOME", m_Data.Path().c_str(), 1);
        RegisterApp(fdtest::AppId(), L"Vexal");
        const std::string expected = m_Data.Path() + "/.local/share/applications/Microsoft.SampleCppWinRtApp.desktop";
        EXPECT_EQ(ReadFile(expected), Identity("Vexal")) << (dataHome ? dataHome : "unset");
        // Removed so that the second round has to write the file itself and cannot pass on the one
        // from the first.
        std::filesystem::remove(expected);
    }
    setenv("HOME", savedHome.c_str(), 1);
}

// Inode numbers show what the text alone cannot: whether a file with equal content was written
// again. A changed name must give a new inode, and an empty task list over an entry without
// actions composes the same text, so it must keep the old one.
TEST_F(Entry, RewrittenOnlyWhenTheContentChanges) {
    RegisterApp(fdtest::AppId(), L"Vexal");
    const ino_t first = Inode();
    RegisterApp(fdtest::AppId(), L"Vexal");
    EXPECT_EQ(Inode(), first) << "same content: the file stays as it is";
    RegisterApp(fdtest::AppId(), L"Vexal Beta");
    EXPECT_NE(Inode(), first) << "replaced by rename, never written in place";
    EXPECT_EQ(Read(), Identity("Vexal Beta"));
    const ino_t second = Inode();
    const TaskSource none = [] { return std::vector<Task>{}; };
    ReplaceTasks(none);
    EXPECT_EQ(Inode(), second) << "no tasks before, none now";
}

TEST_F(Entry, AFileThatIsNotOursIsLeftAlone) {
    std::filesystem::create_directories(m_Data.Path() + "/applications");
    // Valid as a desktop entry, but without the `X-Vexal-Generated=true` line that `Identity` puts
    // into ours.
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Someone else\nExec=true\n";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the next call reads it.
    std::ofstream(m_Data.EntryPath()) << foreign;
    // Registration passes over a foreign file without an error; only `ReplaceTasks` below reports
    // it, by throwing.
    RegisterApp(fdtest::AppId(), L"Vexal");
    EXPECT_EQ(Read(), foreign);

    // Set by the provider, so it shows the order inside `ReplaceTasks`: the file is checked before
    // the provider is asked.
    bool asked = false;
    try {
        ReplaceTasks([&] {
            asked = true;
            return std::vector<Task>{};
        });
        ADD_FAILURE() << "no error";
    } catch (const HresultError& error) {
        EXPECT_EQ(error.code(), fault::kForeignEntry);
    }
    EXPECT_FALSE(asked) << "the provider is not called for a list that cannot be made";
    EXPECT_EQ(Read(), foreign);
}

// Whatever stands at the entry's path, made by `make` in a fresh applications folder.
struct OddFile {
    const char* what;
    // Gets the full path of the entry, which does not exist yet. An ASSERT that fails in here only
    // leaves this function; the loop that called it goes on.
    std::function<void(const std::string& path)> make;
};

void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }
// Writes `head` and stretches the file to `size`; the gap reads as zero bytes and takes hardly any
// disk space. `size` must not be below the length of `head`, or the text itself is cut.
void MakeSparse(const std::string& path, off_t size, const std::string& head) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

// Runs `call` on a thread of its own and waits for it a generous while; a call that blocks for
// good ends the test program, since nothing could join it.
void AnsweredInTime(const char* what, const std::function<void()>& call) {
    // The future has to be taken before the task moves into the thread. Detaching is harmless for
    // callers whose lambda refers to their locals: this function returns only once the call has
    // finished, and otherwise the process ends.
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: still blocked after 20 s\n", what);
        std::fflush(stderr);
        // Leaves without destructors or exit handlers, since the blocked thread may still be using
        // what they would tear down.
        std::_Exit(1);
    }
    // Rethrows here whatever the call threw, so an exception fails the test instead of ending the
    // program from the other thread.
    done.get();
}

// Each case could fool or hold up a simple reader: opening a FIFO for reading normally waits for a
// writer, `/dev/zero` never ends, and a link may lead to text that is really ours. None may be
// read as our entry, and none may be replaced.
TEST_F(Entry, WhatIsNotARegularFileOfOursIsForeignAndAnsweredAtOnce) {
    const std::string own = Identity("Vexal");
    const std::vector<OddFile> cases = {
        {"a FIFO", MakeFifo},
        {"a link to a FIFO",
         [](const std::string& path) {
             MakeFifo(path + ".fifo");
             ASSERT_EQ(symlink((path + ".fifo").c_str(), path.c_str()), 0);
         }},
        {"a link to /dev/zero", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
        {"a link to an entry of ours",
         [&](const std::string& path) {
             // The content is ours to the byte, so only the link itself can make this case
             // foreign.
             std::ofstream(path + ".real") << own;
             ASSERT_EQ(symlink((path + ".real").c_str(), path.c_str()), 0);
         }},
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
        {"a 512 MiB file (sparse)", [&](const std::string& path) { MakeSparse(path, off_t{512} << 20, own); }},
        {"one byte over the cap",
         [&](const std::string& path) { MakeSparse(path, static_cast<off_t>(kMaxEntryBytes) + 1, own); }},
    };
    for (const OddFile& c : cases) {
        const std::string folder = m_Data.Path() + "/applications";
        // Each case starts from an empty folder; this also clears helper files such as `.fifo` and
        // `.real`. Links are removed as links, so `/dev/zero` is not touched.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make(m_Data.EntryPath());
        AnsweredInTime(c.what, [&] {
            EXPECT_EQ(ReadEntryFile(m_Data.EntryPath()).State, EntryFile::Foreign) << c.what;
            RegisterApp(fdtest::AppId(), L"Vexal");
            // Stays 0 when nothing is thrown, which then fails the comparison with
            // `kForeignEntry`.
            std::int32_t fault = 0;
            try {
                ReplaceTasks([] { return std::vector<Task>{}; });
            } catch (const HresultError& error) {
                fault = error.code();
            }
            EXPECT_EQ(fault, fault::kForeignEntry) << c.what;
        });
        struct stat info {};
        // `lstat` looks at the link, not at its target, so a link that was replaced by a file
        // would show.
        ASSERT_EQ(lstat(m_Data.EntryPath().c_str(), &info), 0) << c.what;
        // A registration that went through would leave a regular file with exactly the size of
        // `own`. The odd files are either not regular or far larger, so this one test covers them
        // all.
        EXPECT_FALSE(S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(own.size()))
            << c.what << ": left as it was";
    }
    // A file at the cap is read whole: ours, with its padding.
    std::filesystem::remove(m_Data.EntryPath());
    // The cap is inclusive: `kMaxEntryBytes` is still read, one byte more was foreign above. The
    // zero bytes after the text neither make the file foreign nor get trimmed from `Text`.
    MakeSparse(m_Data.EntryPath(), static_cast<off_t>(kMaxEntryBytes), own);
    const ReadEntry atCap = ReadEntryFile(m_Data.EntryPath());
    EXPECT_EQ(atCap.State, EntryFile::Own);
    EXPECT_EQ(atCap.Text.size(), kMaxEntryBytes);
}

// Feeds good and unusable tasks in one list and compares the whole file, so a bad task must vanish
// without a trace and without disturbing its neighbours.
TEST_F(Entry, TasksBecomeActionsWithHostileTitlesAndPaths) {
    struct TaskCase {
        Task task;
        std::string expectedName;  // empty: left out
        std::string expectedExec;
    };
    const std::wstring arguments = L"-movewinonly 0x00003039";
    // A title such as `[Desktop Action x]` needs no escape, because after `Name=` it cannot open a
    // group. Some literals are split after a hex escape: the `c` of `control` is a hex digit and
    // would otherwise be taken into the escape.
    const std::vector<TaskCase> cases = {
        {{L"Move to current display Main", L"/usr/games/vexal", arguments, L"/usr/games", L"d", false},
         "Move to current display Main",
         "/usr/games/vexal -movewinonly 0x00003039"},
        {{L"  Spaced \\ title ", L"/opt/My Games/vexal", arguments, L"", L"", false},
         "\\s\\sSpaced \\\\ title\\s",
         "\"/opt/My Games/vexal\" -movewinonly 0x00003039"},
        {{L"Quotes \"and\" 100%", L"/opt/\"q\"/$v/100%/a\\b", arguments, L"", L"", false},
         "Quotes \"and\" 100%",
         "/usr/bin/env \"/opt/\\\\\"q\\\\\"/\\\\$v/100%%/a\\\\\\\\b\" -movewinonly 0x00003039"},
        {{L"Percent and equals", L"/opt/a=b/100%", arguments, L"", L"", false}, "", ""},
        {{L"Two\nlines\tand\x01"
          L"control",
          L"/opt/vexal", L"-movewinonly 0xFFFFFFFF", L"", L"", false},
         "Two lines and\xEF\xBF\xBD"
         "control",
         "/opt/vexal -movewinonly 0xFFFFFFFF"},
        {{L"Spi\x00E9l \x1F3AE", L"/opt/spi\x00E9le/a=b", arguments, L"", L"", false},
         "Spi\xC3\xA9l \xF0\x9F\x8E\xAE",
         "/opt/spi\xC3\xA9le/a=b -movewinonly 0x00003039"},
        {{L"[Desktop Action x]", L"/opt/vexal", arguments, L"", L"", false},
         "[Desktop Action x]",
         "/opt/vexal -movewinonly 0x00003039"},
        {{L"Separator", L"", arguments, L"", L"", true}, "", ""},
        {{L"Empty path", L"", arguments, L"", L"", false}, "", ""},
        {{L"", L"/opt/vexal", arguments, L"", L"", false}, "", ""},
        {{L"Path with a newline", L"/opt/a\nb", arguments, L"", L"", false}, "", ""},
    };
    RegisterApp(fdtest::AppId(), L"Vexal");
    std::vector<Task> tasks;
    for (const TaskCase& c : cases) tasks.push_back(c.task);
    ReplaceTasks([&] { return tasks; });

    std::string actions;
    std::string groups;
    // Numbers count only the tasks that are written. The fourth row is left out, so the fifth,
    // with the line break in its title, becomes `window-4`, and the six usable rows end at
    // `window-6`.
    int number = 0;
    for (const TaskCase& c : cases) {
        if (c.expectedName.empty()) continue;
        const std::string id = "window-" + std::to_string(++number);
        actions += id + ";";
        groups += "\n[Desktop Action " + id + "]\nName=" + c.expectedName + "\nExec=" + c.expectedExec + "\n";
    }
    EXPECT_EQ(Read(), Identity("Vexal", actions) + groups);
    ExpectValid();
}

// A program that writes its argv, one word a line, to $VEXAL_RECORD, then marks it done.
void MakeRecorder(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // `$0` records the path the script was started by, so a wrongly unquoted program name shows up
    // too. The `.done` file is made only after the words are written, so whoever waits for it
    // never reads half a record.
    std::ofstream(path)
        << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$VEXAL_RECORD\" && : > \"$VEXAL_RECORD.done\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The tests above compare text; this one lets GLib parse the file and start the programs, so both
// escaping layers and the env detour are checked by what arrives in argv.
TEST_F(Entry, GlibsReaderStartsTheAppAndEachTaskWithTheIntendedArgv) {
    const std::string root = m_Data.Path() + "/install";
    const std::vector<std::string> programs = {
        root + "/plain/vexal",
        root + "/100% Games/vexal",
        root + "/it's \"odd\" $HOME `x` a\\b/50%/vexal",
    };
    std::vector<Task> tasks;
    // One line per record with tabs between the fields, in the form `glib_entry.py` must print.
    // The percent sign in a title stays single, as field codes exist only in Exec.
    std::string expected = "name\tVexal\n";
    for (std::size_t i = 0; i < programs.size(); ++i) {
        MakeRecorder(programs[i]);
        const std::wstring title = L"Task " + std::to_wstring(i + 1) + L" at 100%";
        tasks.push_back(
            {title, QString::fromStdString(programs[i]).toStdWString(), L"-movewinonly 0x00003039", L"", L"", false});
        expected += "action\twindow-" + std::to_string(i + 1) + "\tTask " + std::to_string(i + 1) + " at 100%\t" +
                    programs[i] + "\t-movewinonly\t0x00003039\n";
    }
    RegisterApp(fdtest::AppId(), L"Vexal");
    ReplaceTasks([&] { return tasks; });
    // The entry starts this test program, which a reader must not run: it starts a recorder
    // of the same kind in its place, from a folder of the kind that readers check before they
    // decode the `%%`.
    const std::string app = root + "/100% Games/app";
    MakeRecorder(app);
    // Written out in full because inside the fixture `Entry` means the fixture class.
    std::optional<vexal::desktop::freedesktop::Entry> written = ParseOwnEntry(Read());
    ASSERT_TRUE(written);
    // Only the app's own Exec changes; the parsed name and actions go back into the file as they
    // were read.
    written->Exec = *ExecProgram(app);
    ASSERT_EQ(WriteEntryFile(m_Data.EntryPath(), ComposeEntry(*written)), 0);
    ExpectValid();
    // Goes in after the first line, between the name and the actions.
    expected.insert(expected.find('\n') + 1, "app\t" + app + "\n");

    const std::string records = m_Data.Path() + "/records";
    std::filesystem::create_directories(records);
    // The shell sees only the entry and records paths, both in single quotes. The odd program
    // names reach GLib through the entry alone. Error output is merged in, so it shows in a
    // failure and spoils the comparison.
    const std::string command = "/usr/bin/python3 '" VEXAL_FREEDESKTOP_TESTS "/glib_entry.py' '" + m_Data.EntryPath() +
                                "' '" + records + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    // `pclose` gives a wait status, not an exit code, hence the macros. Exit code 77 from the
    // script means skip, not failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, expected);
}

// The entry has two writers, `RegisterApp` for the name and `ReplaceTasks` for the actions, and
// neither may wipe out the other's part, whichever comes first.
TEST_F(Entry, IdentityAndTasksKeepEachOther) {
    const TaskSource one = [] {
        return std::vector<Task>{{L"Task", L"/opt/vexal", L"-movewinonly 0x00000001", L"", L"", false}};
    };
    // Tasks before any notification: the entry is named after the application id.
    ReplaceTasks(one);
    const std::string task = "\n[Desktop Action window-1]\nName=Task\nExec=/opt/vexal -movewinonly 0x00000001\n";
    EXPECT_EQ(Read(), Identity("Microsoft.SampleCppWinRtApp", "window-1;") + task);
    ExpectValid();

    // A later process registers: the tasks of the earlier one stay, as a jump list does.
    ResetSide();
    RegisterApp(fdtest::AppId(), L"Vexal");
    EXPECT_EQ(Read(), Identity("Vexal", "window-1;") + task);
    // ...and new tasks keep the name. An empty list removes every action.
    ResetSide();
    ReplaceTasks(one);
    EXPECT_EQ(Read(), Identity("Vexal", "window-1;") + task);
    ReplaceTasks([] { return std::vector<Task>{}; });
    EXPECT_EQ(Read(), Identity("Vexal"));
    ExpectValid();
}

// Nothing is written until the provider has returned, so its exception passes through unchanged
// and the old list remains.
TEST_F(Entry, AFailingProviderOrWriteLeavesThePreviousList) {
    RegisterApp(fdtest::AppId(), L"Vexal");
    const std::string before = Read();
    EXPECT_THROW(ReplaceTasks([]() -> std::vector<Task> { throw std::bad_function_call(); }), std::bad_function_call);
    EXPECT_EQ(Read(), before);

    // A data folder whose applications folder is a file: nothing can be written there.
    DataHome blocked;
    // The constructor of `blocked` has just pointed XDG_DATA_HOME at its own folder, so the calls
    // from here on use that one and no longer `m_Data`.
    std::ofstream(blocked.Path() + "/applications") << "not a folder";
    RegisterApp(fdtest::AppId(), L"Vexal");  // not reported, like a registry write on Windows
    try {
        ReplaceTasks([] { return std::vector<Task>{}; });
        ADD_FAILURE() << "no error";
    } catch (const HresultError& error) {
        EXPECT_EQ(error.code(), fault::kEntryWrite);
    }
}

// The window handles end up as eight hex digits: 12345 is read as decimal and gives 00003039, 1A2B
// can only be hex and gives 00001A2B, and -1 wraps to FFFFFFFF. The third window has no name, so
// its title ends in a space, which the file shows as `\s`.
TEST_F(Entry, SetupJumpListWritesOneActionPerWindow) {
    QVector<QJsonObject> windows = {
        QJsonObject{{"name", "Main"}, {"hwnd", "12345"}},
        QJsonObject{{"name", "Assistant"}, {"hwnd", "1A2B"}},
        QJsonObject{{"hwnd", "-1"}},
    };
    // The return type is spelled out because a plain lambda would return a copy, while the
    // provider has to hand out a reference to `windows`.
    SetupJumpList(QStringLiteral("/opt/My Games/vexal"), [&]() -> QVector<QJsonObject>& { return windows; });
    const std::string exec = "\"/opt/My Games/vexal\" -movewinonly 0x";
    EXPECT_EQ(Read(), Identity("Microsoft.SampleCppWinRtApp", "window-1;window-2;window-3;") +
                          "\n[Desktop Action window-1]\nName=Move to current display Main\nExec=" + exec +
                          "00003039\n"
                          "\n[Desktop Action window-2]\nName=Move to current display Assistant\nExec=" +
                          exec +
                          "00001A2B\n"
                          "\n[Desktop Action window-3]\nName=Move to current display\\s\nExec=" +
                          exec + "FFFFFFFF\n");
    ExpectValid();
    // No executable: every record is a separator, and the freedesktop list has none.
    SetupJumpList(QString(), [&]() -> QVector<QJsonObject>& { return windows; });
    EXPECT_EQ(Read(), Identity("Microsoft.SampleCppWinRtApp"));
    // An empty provider is not quietly taken as an empty list: calling it throws, and the
    // exception reaches the caller.
    EXPECT_THROW(SetupJumpList(QStringLiteral("/opt/vexal"), nullptr), std::bad_function_call);
}

}  // namespace
}  // namespace vexal::desktop::freedesktop
