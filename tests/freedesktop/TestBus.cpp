/*
 * Lets tests play the notification server and the user: `TestBus` asks a mock service on the
 * session bus what it was called with and makes it send signals. The calls are synchronous and
 * turn a negative sd-bus result into an exception. On the receiving side, `Record` stores each
 * click under one lock, wakes `WaitFor` and then runs the reaction a test may have set, whose
 * guard waits for running reactions when it goes out of scope. The rest gives a test its own data
 * folder through XDG_DATA_HOME and helpers to read and validate the entry written there.
 */
#include "TestBus.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace vexal::fdtest {
namespace {

const char kMockInterface[] = "org.freedesktop.DBus.Mock";
// Serves as bus name and, in `ForgedActionInvoked`, as interface name too; the notification
// service uses the same string for both.
const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";

// sd-bus returns a negative errno on failure, so the message shows it as a positive number. Zero
// and positive results pass.
void Check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(-result));
}

// One complete value at the message's read position, in text.
std::string Render(sd_bus_message* m) {
    // Calls itself for containers, so any nesting comes out as one line: a dictionary with a byte
    // in a variant reads `{'urgency': <y 1>}`. Numbers keep their type letter, so a test also
    // notices a value sent with the wrong type.
    char type = 0;
    const char* contents = nullptr;
    // Peeking does not move the read position. For a container `contents` is the inner signature,
    // which entering it needs.
    Check(sd_bus_message_peek_type(m, &type, &contents), "peek");
    switch (type) {
        case 's':
        case 'o':
        case 'g': {
            const char* text = nullptr;
            Check(sd_bus_message_read_basic(m, type, &text), "read string");
            return "'" + std::string(text) + "'";
        }
        case 'y': {
            std::uint8_t value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read byte");
            return "y " + std::to_string(value);
        }
        case 'b': {
            // sd-bus stores a D-Bus boolean in an int, not in a C++ bool.
            int value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read bool");
            return value ? "true" : "false";
        }
        case 'i':
        case 'u':
        case 'n':
        case 'q':
        case 'h': {
            std::int32_t value = 0;
            if (type == 'n' || type == 'q') {
                // sd-bus writes just two bytes for these types, so they need a variable of that
                // size.
                std::int16_t small = 0;
                Check(sd_bus_message_read_basic(m, type, &small), "read int16");
                value = small;
            } else {
                Check(sd_bus_message_read_basic(m, type, &value), "read int32");
            }
            // Everything was read as signed, so `u` is cast back: 4294967295 arrives as -1 and is
            // printed as `u 4294967295`.
            return std::string(1, type) + " " +
                   (type == 'u' ? std::to_string(static_cast<std::uint32_t>(value)) : std::to_string(value));
        }
        case 'x':
        case 't': {
            std::int64_t value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read int64");
            return std::string(1, type) + " " + std::to_string(value);
        }
        case 'd': {
            double value = 0;
            Check(sd_bus_message_read_basic(m, type, &value), "read double");
            return "d " + std::to_string(value);
        }
        case 'v': {
            Check(sd_bus_message_enter_container(m, 'v', contents), "enter variant");
            std::string inner = "<" + Render(m) + ">";
            Check(sd_bus_message_exit_container(m), "exit variant");
            return inner;
        }
        case 'a': {
            // A dictionary is an array of entries: the inner signature of `a{sv}` is `{sv}`, and
            // its brace tells it from a plain array.
            const bool dict = contents[0] == '{';
            Check(sd_bus_message_enter_container(m, 'a', contents), "enter array");
            std::string out = dict ? "{" : "[";
            bool first = true;
            // 0 means that the current container still has elements, so an empty array gives just
            // its brackets.
            while (sd_bus_message_at_end(m, false) == 0) {
                if (!first) out += ", ";
                first = false;
                if (dict) {
                    char entryType = 0;
                    const char* entryContents = nullptr;
                    Check(sd_bus_message_peek_type(m, &entryType, &entryContents), "peek entry");
                    Check(sd_bus_message_enter_container(m, 'e', entryContents), "enter entry");
                    // Key and value are read in two statements on purpose: within one expression
                    // the order of the two calls would be unspecified, and the value could be
                    // taken for the key.
                    out += Render(m) + ": ";
                    out += Render(m);
                    Check(sd_bus_message_exit_container(m), "exit entry");
                } else {
                    out += Render(m);
                }
            }
            Check(sd_bus_message_exit_container(m), "exit array");
            return out + (dict ? "}" : "]");
        }
        case 'r': {
            Check(sd_bus_message_enter_container(m, 'r', contents), "enter struct");
            std::string out = "(";
            bool first = true;
            while (sd_bus_message_at_end(m, false) == 0) {
                if (!first) out += ", ";
                first = false;
                out += Render(m);
            }
            Check(sd_bus_message_exit_container(m), "exit struct");
            return out + ")";
        }
        default:
            throw std::runtime_error(std::string("unexpected type ") + type);
    }
}

// Guards `g_Clicks`, `g_Reaction` and `g_Reacting`; both condition variables wait on it.
std::mutex g_ClickLock;
std::condition_variable g_ClickArrived;
std::vector<Click> g_Clicks;
std::function<void()> g_Reaction;
int g_Reacting = 0;  // reactions running
std::condition_variable g_ReactionDone;
// The tests fork beside the thread that records clicks: a child must not inherit the lock held.
const int g_ForkSafe =
    pthread_atfork([] { g_ClickLock.lock(); }, [] { g_ClickLock.unlock(); }, [] { g_ClickLock.unlock(); });

}  // namespace

// Opens a connection of its own, so signals sent from it carry another sender than those of the
// mock service.
TestBus::TestBus() { Check(sd_bus_open_user(&m_Bus), "connecting to the test bus"); }

TestBus::~TestBus() { sd_bus_flush_close_unref(m_Bus); }

// One inner list per logged call, with the arguments rendered in order. The reply is an array of
// time stamp and argument list, type `a(tav)`.
std::vector<std::vector<std::string>> TestBus::MethodCalls(const char* method) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* reply = nullptr;
    const int r =
        sd_bus_call_method(m_Bus, kService, kPath, kMockInterface, "GetMethodCalls", &error, &reply, "s", method);
    // Freed before `Check`, which may throw and would skip it.
    sd_bus_error_free(&error);
    Check(r, "GetMethodCalls");
    std::vector<std::vector<std::string>> calls;
    Check(sd_bus_message_enter_container(reply, 'a', "(tav)"), "enter calls");
    while (sd_bus_message_enter_container(reply, 'r', "tav") > 0) {
        // Not used, but it has to be read to get to the arguments behind it.
        std::uint64_t stamp = 0;
        Check(sd_bus_message_read(reply, "t", &stamp), "read stamp");
        Check(sd_bus_message_enter_container(reply, 'a', "v"), "enter arguments");
        std::vector<std::string> arguments;
        while (sd_bus_message_at_end(reply, false) == 0) {
            const std::string value = Render(reply);  // each is a variant: drop its brackets
            // Takes off the first and last character: `<u 5>` becomes `u 5`. Variants nested
            // deeper keep their brackets.
            arguments.push_back(value.substr(1, value.size() - 2));
        }
        // Both containers must be left, inner one first, before the loop can enter the next call.
        Check(sd_bus_message_exit_container(reply), "exit arguments");
        Check(sd_bus_message_exit_container(reply), "exit call");
        calls.push_back(std::move(arguments));
    }
    sd_bus_message_unref(reply);
    return calls;
}

void TestBus::ClearCalls() {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    const int r = sd_bus_call_method(m_Bus, kService, kPath, kMockInterface, "ClearCalls", &error, nullptr, "");
    sd_bus_error_free(&error);
    Check(r, "ClearCalls");
}

// Asks the mock to emit the signal, so it comes from the connection that owns the service name.
// After the signature `us` come the two arguments as variants, each with its own type in front;
// the count 2 has to match.
void TestBus::MockActionInvoked(std::uint32_t id, const char* action) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    const int r = sd_bus_call_method(m_Bus, kService, kPath, kMockInterface, "EmitSignal", &error, nullptr, "sssav", "",
                                     "ActionInvoked", "us", 2, "u", id, "s", action);
    sd_bus_error_free(&error);
    Check(r, "EmitSignal ActionInvoked");
}

void TestBus::MockClosed(std::uint32_t id, std::uint32_t reason) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    const int r = sd_bus_call_method(m_Bus, kService, kPath, kMockInterface, "EmitSignal", &error, nullptr, "sssav", "",
                                     "NotificationClosed", "uu", 2, "u", id, "u", reason);
    sd_bus_error_free(&error);
    Check(r, "EmitSignal NotificationClosed");
}

// The same signal as above, but sent from the test's own connection, so only the sender gives it
// away.
void TestBus::ForgedActionInvoked(std::uint32_t id, const char* action) {
    Check(sd_bus_emit_signal(m_Bus, kPath, kService, "ActionInvoked", "us", id, action), "forged ActionInvoked");
    // A signal has no reply to wait for, so without the flush it could still sit in the send queue
    // when the test goes on.
    Check(sd_bus_flush(m_Bus), "flush");
}

// For the test service's extra methods, which take no arguments. A reply that holds no array of
// ids gives an empty list.
std::vector<std::uint32_t> TestBus::Control(const char* method) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(m_Bus, kService, kPath, "org.vexal.Test", method, &error, &reply, "");
    sd_bus_error_free(&error);
    Check(r, method);
    std::vector<std::uint32_t> ids;
    if (sd_bus_message_enter_container(reply, 'a', "u") > 0) {
        std::uint32_t id = 0;
        while (sd_bus_message_read(reply, "u", &id) > 0) ids.push_back(id);
    }
    sd_bus_message_unref(reply);
    return ids;
}

// Only the first line of the output, up to 511 characters, without its line end. A command that
// prints nothing and one that cannot be started both give an empty string.
std::string TestBus::CommandOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[512] = {};
    std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

namespace clicks {

void Record(const DesktopNotificationActivatedEventArgsCompat& args) {
    Click click{args.Argument, static_cast<bool>(args.UserInput), 0, std::this_thread::get_id()};
    // The size is asked for only when there is a map; otherwise `Inputs` stays 0 and `MapNotNull`
    // tells the two apart.
    if (click.MapNotNull) click.Inputs = args.UserInput.Size();
    std::function<void()> reaction;
    {
        std::lock_guard<std::mutex> hold(g_ClickLock);
        g_Clicks.push_back(click);
        // Copied and counted under the same lock, so the destructor of `Reaction` either prevents
        // the call or sees it in `g_Reacting` and waits.
        reaction = g_Reaction;
        if (reaction) ++g_Reacting;
    }
    // Before the reaction runs, so `WaitFor` sees the click even while its reaction is still
    // blocking.
    g_ClickArrived.notify_all();
    if (!reaction) return;
    struct Done {
        ~Done() {
            {
                std::lock_guard<std::mutex> hold(g_ClickLock);
                --g_Reacting;
            }
            g_ReactionDone.notify_all();
        }
    } done;  // also when the reaction throws
    // Runs without the lock, so a reaction may itself call `Seen`, `WaitFor` or `Clear`.
    reaction();
}

// Counts all clicks since the last `Clear`, not those since this call, and returns true at once if
// enough are there. False means the time ran out.
bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(g_ClickLock);
    return g_ClickArrived.wait_for(hold, timeout, [count] { return g_Clicks.size() >= count; });
}

std::vector<Click> Seen() {
    std::lock_guard<std::mutex> hold(g_ClickLock);
    return g_Clicks;
}

// Also takes the reaction away from later clicks, even while its `Reaction` is in scope; one that
// is already running is not waited for.
void Clear() {
    std::lock_guard<std::mutex> hold(g_ClickLock);
    g_Clicks.clear();
    g_Reaction = nullptr;
}

// There is one slot: a second `Reaction` replaces the first, and its end leaves the slot empty
// rather than bringing the first back.
Reaction::Reaction(std::function<void()> reaction) {
    std::lock_guard<std::mutex> hold(g_ClickLock);
    g_Reaction = std::move(reaction);
}

Reaction::~Reaction() {
    std::unique_lock<std::mutex> hold(g_ClickLock);
    g_Reaction = nullptr;
    // Waiting gives up the lock, which a finishing reaction needs to count itself down. A reaction
    // must not destroy its own guard, since the count could then never reach 0.
    if (!g_ReactionDone.wait_for(hold, std::chrono::seconds(90), [] { return g_Reacting == 0; })) {
        std::fprintf(stderr, "a click's reaction did not return within 90 s\n");
        // Returning would let a running reaction use locals of a test that has already ended.
        std::abort();
    }
}

}  // namespace clicks

DataHome::DataHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexal-data-XXXXXX").string();
    // `mkdtemp` puts the real name into the string itself, which is why `pattern` is not const and
    // is read afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_Path = pattern;
    // Applies to the whole process, so the `DataHome` made last is the one in force.
    setenv("XDG_DATA_HOME", m_Path.c_str(), 1);
}

DataHome::~DataHome() {
    std::error_code ignored;
    // The overload with an error code keeps a failed clean-up from throwing out of a destructor.
    std::filesystem::remove_all(m_Path, ignored);
    unsetenv("XDG_DATA_HOME");
}

// The file name is the text of `AppId()` plus `.desktop`; the two must be changed together.
std::string DataHome::EntryPath() const { return m_Path + "/applications/Microsoft.SampleCppWinRtApp.desktop"; }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool ValidDesktopFile(const std::string& path, std::string* report) {
    FILE* pipe = popen(("desktop-file-validate '" + path + "' 2>&1").c_str(), "r");
    if (!pipe) return false;
    std::string words;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) words += buffer;
    const int status = pclose(pipe);
    if (report) *report = words;
    // The validator must be silent as well as successful, so a mere warning or hint also counts as
    // invalid.
    return status == 0 && words.empty();
}

std::wstring AppId() { return L"Microsoft.SampleCppWinRtApp"; }

std::string ExecutablePath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // `readlink` adds no terminating zero, so the length has to come from its result. On failure
    // the path is empty.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace vexal::fdtest
