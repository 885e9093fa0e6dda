// The application's desktop entry: its identity (name, executable) and its tasks as desktop
// actions, in the form the Desktop Entry rules give, and the file's safe replacement.
#ifndef VEXAL_NOTIFICATIONS_FREEDESKTOP_DESKTOP_ENTRY_H
#define VEXAL_NOTIFICATIONS_FREEDESKTOP_DESKTOP_ENTRY_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vexal::desktop::freedesktop {

// The key that marks an entry as ours; a file of our name without it is left alone.
extern const char kGeneratedKey[];  // "X-Vexal-Generated"

// Every value in the form it takes in the file (escaped, quoted).
struct EntryAction {
    std::string Id;  // the group's identifier, [A-Za-z0-9-]
    std::string Name;
    std::string Exec;
};
struct Entry {
    std::string Name;
    std::string Exec;
    std::vector<EntryAction> Actions;
};

std::string ComposeEntry(const Entry& entry);
// An entry this library wrote, read back; nothing for any other text.
std::optional<Entry> ParseOwnEntry(const std::string& text);

// A value of the human-readable kind (Name): one line, so TAB, LF and CR become spaces and
// every other control (C0, DEL, C1) U+FFFD; backslashes escaped, outer spaces as \s.
std::string NameValue(const std::wstring& text);
// One Exec argument: quoted when it holds a reserved character, `"`, `` ` ``, `$` and `\`
// escaped inside the quotes, `%` doubled, then the value's own escaping of backslashes.
// Nothing when the argument cannot be written (see ToUtf8Path).
std::optional<std::string> ExecArgument(const std::wstring& argument);
std::optional<std::string> ExecArgumentUtf8(const std::string& argument);
// The program's words of an Exec value. A path holding `%` is started through /usr/bin/env:
// some readers look for the program before they decode `%%`, and would find none. Nothing
// when env would take the path for an option or an assignment (a leading `-`, a `=`).
std::optional<std::string> ExecProgram(const std::string& programUtf8);
// The program and its space-separated arguments as an Exec value; nothing when any part
// cannot be written.
std::optional<std::string> ExecValue(const std::string& programUtf8, const std::wstring& arguments);

// $XDG_DATA_HOME/applications, or ~/.local/share/applications; empty when neither is known.
std::string ApplicationsFolder();

enum class EntryFile { Missing, Own, Foreign };
struct ReadEntry {
    EntryFile State = EntryFile::Missing;
    std::string Text;  // the file's content, when it is ours
};
// The largest file that can be ours; ours stay far below it.
constexpr std::size_t kMaxEntryBytes = 1 << 20;
// Whatever stands at `path`: Missing when nothing does, Own for an entry this library wrote,
// and Foreign for anything else, a link, a FIFO, a device, a folder or a file over the cap
// included. Never blocks, never reads more than the cap.
ReadEntry ReadEntryFile(const std::string& path);
// Creates the folders, writes a temporary file beside `path`, then renames it over `path`, so
// that a reader sees the old file or the new one. 0, or the errno of the step that failed.
int WriteEntryFile(const std::string& path, const std::string& text);

}  // namespace vexal::desktop::freedesktop

#endif  // VEXAL_NOTIFICATIONS_FREEDESKTOP_DESKTOP_ENTRY_H
