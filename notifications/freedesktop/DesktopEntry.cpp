#include "DesktopEntry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <sstream>

#include "Utf8.h"

namespace vexal::desktop::freedesktop {

const char kGeneratedKey[] = "X-Vexal-Generated";

namespace {

const char kMainGroup[] = "[Desktop Entry]";
const char kActionGroupPrefix[] = "[Desktop Action ";

// The Exec rules' reserved characters: an argument holding one must be quoted.
bool IsReserved(char c) { return std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr && c != '\0'; }

// The value's own escaping, applied last: a backslash is written as two.
std::string EscapeBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else
            out.push_back(c);
    }
    return out;
}

// compare clips the range to the text's length, so a text shorter than the prefix is simply
// unequal.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::string NameValue(const std::wstring& text) {
    std::wstring oneLine = text;
    for (wchar_t& c : oneLine) {
        if (c == L'\t' || c == L'\n' || c == L'\r')
            c = L' ';
        else if (c >= 0x7F && c <= 0x9F)  // DEL and the C1 controls, which XML lets through
            c = static_cast<wchar_t>(0xFFFD);
    }
    const std::string utf8 = EscapeBackslashes(ToUtf8(oneLine));
    // Readers drop spaces around the '=', so the value's own outer spaces are written as \s.
    std::size_t first = 0;
    while (first < utf8.size() && utf8[first] == ' ') ++first;
    if (first == utf8.size()) {
        std::string spaces;
        for (std::size_t i = 0; i < utf8.size(); ++i) spaces += "\\s";
        return spaces;
    }
    std::size_t last = utf8.size();
    while (utf8[last - 1] == ' ') --last;
    std::string out;
    for (std::size_t i = 0; i < first; ++i) out += "\\s";
    out.append(utf8, first, last - first);
    for (std::size_t i = last; i < utf8.size(); ++i) out += "\\s";
    return out;
}

// Two layers of escaping, undone by a reader in reverse order. For a$b the Exec quoting gives
// "a\$b" and the value escaping then "a\\$b"; a single backslash in the argument ends up as four.
std::optional<std::string> ExecArgumentUtf8(const std::string& argument) {
    if (!IsUtf8(argument)) return std::nullopt;
    // An empty argument is written as a pair of quotes, or it would vanish from the command line.
    bool quote = argument.empty();
    for (char c : argument) {
        // char may be signed; without the cast the bytes of a multi-byte UTF-8 character would be
        // negative and count as control characters.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) return std::nullopt;
        if (IsReserved(c)) quote = true;
    }
    std::string word;
    if (quote) word.push_back('"');
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) word.push_back('\\');
        word.push_back(c);
        // A single % would start a field code such as %f. It is doubled with or without quotes:
        // 100% becomes 100%%.
        if (c == '%') word.push_back('%');
    }
    if (quote) word.push_back('"');
    return EscapeBackslashes(word);
}

std::optional<std::string> ExecArgument(const std::wstring& argument) {
    const std::optional<std::string> utf8 = ToUtf8Path(argument);
    if (!utf8) return std::nullopt;
    return ExecArgumentUtf8(*utf8);
}

std::optional<std::string> ExecProgram(const std::string& programUtf8) {
    std::optional<std::string> word = ExecArgumentUtf8(programUtf8);
    if (!word || programUtf8.find('%') == std::string::npos) return word;
    if (programUtf8[0] == '-' || programUtf8.find('=') != std::string::npos) return std::nullopt;
    return "/usr/bin/env " + *word;
}

std::optional<std::string> ExecValue(const std::string& programUtf8, const std::wstring& arguments) {
    std::optional<std::string> value = ExecProgram(programUtf8);
    if (!value) return std::nullopt;
    std::size_t start = 0;
    while (start <= arguments.size()) {
        std::size_t end = arguments.find(L' ', start);
        if (end == std::wstring::npos) end = arguments.size();
        if (end > start) {
            const std::optional<std::string> word = ExecArgument(arguments.substr(start, end - start));
            if (!word) return std::nullopt;
            *value += ' ';
            *value += *word;
        }
        start = end + 1;
    }
    return value;
}

std::string ComposeEntry(const Entry& entry) {
    std::string text;
    text += kMainGroup;
    text += "\nType=Application\nVersion=1.4\nName=" + entry.Name + "\nExec=" + entry.Exec + "\n";
    if (!entry.Actions.empty()) {
        text += "Actions=";
        for (const EntryAction& action : entry.Actions) text += action.Id + ";";
        text += "\n";
    }
    // Has to come before the action groups, because ParseOwnEntry accepts the mark only in the
    // main group.
    text += kGeneratedKey;
    text += "=true\n";
    for (const EntryAction& action : entry.Actions) {
        text += "\n";
        text += kActionGroupPrefix + action.Id + "]\nName=" + action.Name + "\nExec=" + action.Exec + "\n";
    }
    return text;
}

// Keeps only Name, Exec and the action groups, in file order; other keys are lost when the result
// is composed again. The last of repeated keys wins.
std::optional<Entry> ParseOwnEntry(const std::string& text) {
    Entry entry;
    bool inMain = false;
    bool seenMain = false;
    bool ours = false;
    EntryAction* action = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            action = nullptr;
            inMain = line == kMainGroup && !seenMain;
            seenMain = seenMain || inMain;
            if (!inMain && StartsWith(line, kActionGroupPrefix) && line.back() == ']') {
                const std::size_t prefix = std::strlen(kActionGroupPrefix);
                // For [Desktop Action window-1] the prefix is 16 of 25 characters, which leaves
                // the 8 of window-1.
                entry.Actions.push_back({line.substr(prefix, line.size() - prefix - 1), {}, {}});
                // Points into the vector, which may move when it grows; that happens only at a
                // group header, where the pointer is reset first.
                action = &entry.Actions.back();
            }
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (inMain) {
            if (key == "Name")
                entry.Name = value;
            else if (key == "Exec")
                entry.Exec = value;
            else if (key == kGeneratedKey)
                ours = value == "true";
        } else if (action) {
            if (key == "Name")
                action->Name = value;
            else if (key == "Exec")
                action->Exec = value;
        }
    }
    if (!ours) return std::nullopt;
    return entry;
}

std::string ApplicationsFolder() {
    // Only an absolute $XDG_DATA_HOME counts; a relative one is to be ignored.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/applications";
    const char* home = std::getenv("HOME");
    std::string homeFolder = home && home[0] == '/' ? home : "";
    if (homeFolder.empty()) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        // A user without a record also gives 0, with found left null. pw_dir points into buffer,
        // so it is copied before the buffer goes.
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            homeFolder = found->pw_dir;
    }
    if (homeFolder.empty()) return {};
    return homeFolder + "/.local/share/applications";
}

ReadEntry ReadEntryFile(const std::string& path) {
    // Without following a final link and without blocking, so that a FIFO, a device or a link
    // to either answers at once; only a regular file of a sane size can be ours.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that is not there is missing; one we cannot open is someone else's.
        if (errno == ENOENT || errno == ENOTDIR) return {EntryFile::Missing, {}};
        return {EntryFile::Foreign, {}};
    }
    struct stat info {};
    std::string text;
    bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
                static_cast<std::uint64_t>(info.st_size) <= kMaxEntryBytes;
    if (ours) {
        // A byte more than fstat gave tells a file that grew since; it may grow up to the cap,
        // and one byte more than the cap tells one that grew past it.
        text.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t done = 0;
        for (;;) {
            if (done == text.size()) {
                if (text.size() > kMaxEntryBytes) break;
                text.resize(kMaxEntryBytes + 1);
            }
            const ssize_t got = read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ours = got == 0;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        ours = ours && done <= kMaxEntryBytes;
        text.resize(done);
    }
    close(fd);
    if (!ours || !ParseOwnEntry(text)) return {EntryFile::Foreign, {}};
    return {EntryFile::Own, std::move(text)};
}

namespace {

// mkdir -p, new folders private to the user as the base-directory rules ask.
int MakeFolders(const std::string& folder) {
    // Starts at 1 to pass over the root's slash: /a/b makes /a, then /a/b.
    for (std::size_t slash = 1; slash <= folder.size(); ++slash) {
        if (slash != folder.size() && folder[slash] != '/') continue;
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

int WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, or be interrupted by a signal before taking any;
        // both go round again.
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

int WriteEntryFile(const std::string& path, const std::string& text) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return EINVAL;
    const std::string folder = path.substr(0, slash);
    if (const int error = MakeFolders(folder)) return error;
    // In the same folder, because rename replaces a file atomically only within one file system.
    std::string temporary = folder + "/." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = WriteAll(fd, text);
    // mkostemp creates the file with mode 0600; an entry is to be readable by others.
    if (!error && fchmod(fd, 0644) != 0) error = errno;
    // Flushed before the rename, so that a crash does not leave the final name on a file whose
    // content never reached the disk.
    if (!error && fsync(fd) != 0) error = errno;
    // Closed on failure too, but the first error is the one kept.
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) unlink(temporary.c_str());
    return error;
}

}  // namespace vexal::desktop::freedesktop
