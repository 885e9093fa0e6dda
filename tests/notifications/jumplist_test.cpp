// The jump list: one task per window, in order, read back from what the shell committed.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVector>

#include <functional>
#include <limits>

#include "Fixture.h"

namespace vexal::testing {
namespace {

using standin::Task;

const std::wstring kDescription = L"Move Vexal and Vexal Assistant windows to the current display";
const QString kExecutable = QStringLiteral("/opt/Vexal Games/bin/vexal client.exe");

// A null argument leaves its key out of the record altogether, which is how a row gets a window
// with no name or no hwnd rather than one with an empty string.
QJsonObject Window(const char* name, const char* hwnd) {
    QJsonObject window;
    if (name) window.insert(QStringLiteral("name"), QString::fromUtf8(name));
    if (hwnd) window.insert(QStringLiteral("hwnd"), QString::fromUtf8(hwnd));
    return window;
}

// A provider over a vector the test owns, counting its calls.
struct Windows {
    QVector<QJsonObject> List;
    int Calls = 0;
    // The closure captures this, so the Windows object must stay in place and alive for as long as
    // the library may call the provider. The explicit reference return type matters too: without
    // it the lambda would return a copy, and the caller would not be working on List itself.
    WindowListProvider Provider() {
        return [this]() -> QVector<QJsonObject>& {
            ++Calls;
            return List;
        };
    }
};

// The empty vector returned when nothing was committed turns into an ordinary size failure in the
// caller, not a read through an empty optional. The check is EXPECT because ASSERT returns without
// a value, which a function with a result cannot do.
std::vector<Task> Committed() {
    const std::optional<std::vector<Task>> list = standin::CommittedJumpList();
    EXPECT_TRUE(list.has_value()) << "nothing committed";
    return list.value_or(std::vector<Task>());
}

std::optional<std::wstring> Some(const std::wstring& text) { return text; }

using JumpList = Notifications;

TEST_F(JumpList, OneTaskPerWindowInOrderWithAllItsFields) {
    Windows windows;
    // "12345" reads as decimal, and 12345 is 0x3039; "1A2B" is no decimal number and is read as
    // hexadecimal. Both come out below as eight upper-case digits with leading zeros.
    windows.List = {Window("Vexal", "12345"), Window("Vexal Assistant", "1A2B")};
    SetupJumpList(kExecutable, windows.Provider());
    EXPECT_EQ(windows.Calls, 1);
    const std::vector<Task> tasks = Committed();
    ASSERT_EQ(tasks.size(), 2u);
    const wchar_t* const titles[] = {L"Move to current display Vexal", L"Move to current display Vexal Assistant"};
    const wchar_t* const arguments[] = {L"-movewinonly 0x00003039", L"-movewinonly 0x00001A2B"};
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(tasks[i].Separator);
        EXPECT_EQ(tasks[i].Title, Some(titles[i]));
        EXPECT_EQ(tasks[i].Arguments, Some(arguments[i]));
        EXPECT_EQ(tasks[i].Description, Some(kDescription));
        EXPECT_EQ(tasks[i].Path, Some(kExecutable.toStdWString()));
        EXPECT_EQ(tasks[i].WorkingDirectory, Some(L"/opt/Vexal Games/bin"));
    }
}

TEST_F(JumpList, WindowRecordsGiveTitlesAndHandles) {
    struct Row {
        const char* Case;
        QJsonObject Window;
        std::wstring Title;
        std::wstring Arguments;
    };
    const auto hwnd = [](QJsonValue value) { return QJsonObject{{"name", "a"}, {"hwnd", value}}; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"decimal", Window("a", "12345"), L"Move to current display a", L"-movewinonly 0x00003039"},
        {"hexadecimal after decimal fails", Window("a", "1A2B"), L"Move to current display a",
         L"-movewinonly 0x00001A2B"},
        {"negative decimal keeps its bits", Window("a", "-1"), L"Move to current display a",
         L"-movewinonly 0xFFFFFFFF"},
        {"decimal wins where both would parse", Window("a", "10"), L"Move to current display a",
         L"-movewinonly 0x0000000A"},
        {"hexadecimal with a prefix", Window("a", "0xBEEF"), L"Move to current display a", L"-movewinonly 0x0000BEEF"},
        {"neither base", Window("a", "window"), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"no hwnd", Window("a", nullptr), L"Move to current display a", L"-movewinonly 0x00000000"},
        // Numbers: whole ones within the handle's 32 bits, signed or unsigned.
        {"a number", hwnd(4660), L"Move to current display a", L"-movewinonly 0x00001234"},
        {"a 64-bit integer", hwnd(qint64(0x7FFFFFFF)), L"Move to current display a", L"-movewinonly 0x7FFFFFFF"},
        {"zero", hwnd(0), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"highest unsigned", hwnd(4294967295.0), L"Move to current display a", L"-movewinonly 0xFFFFFFFF"},
        {"negative keeps its bits", hwnd(-1), L"Move to current display a", L"-movewinonly 0xFFFFFFFF"},
        {"lowest signed", hwnd(-2147483648.0), L"Move to current display a", L"-movewinonly 0x80000000"},
        {"above the range", hwnd(4294967296.0), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"below the range", hwnd(-2147483649.0), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"far out of range", hwnd(1e300), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"a fraction", hwnd(4660.5), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"a fraction near the top", hwnd(4294967294.5), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"not a number", hwnd(nan), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"infinite", hwnd(-infinity), L"Move to current display a", L"-movewinonly 0x00000000"},
        // Other types.
        {"a boolean", hwnd(true), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"null", hwnd(QJsonValue::Null), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"an array", hwnd(QJsonArray{4660}), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"an object", hwnd(QJsonObject{{"hwnd", 4660}}), L"Move to current display a", L"-movewinonly 0x00000000"},
        {"a name that is no string", QJsonObject{{"name", 7}, {"hwnd", "1"}}, L"Move to current display ",
         L"-movewinonly 0x00000001"},
        {"no name: the title ends in the space", Window(nullptr, "1"), L"Move to current display ",
         L"-movewinonly 0x00000001"},
        {"a name with a placeholder of its own", Window("%1 and %2", "1"), L"Move to current display %1 and %2",
         L"-movewinonly 0x00000001"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Windows windows;
        windows.List = {row.Window};
        SetupJumpList(kExecutable, windows.Provider());
        const std::vector<Task> tasks = Committed();
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0].Title, Some(row.Title));
        EXPECT_EQ(tasks[0].Arguments, Some(row.Arguments));
    }
}

TEST_F(JumpList, AnEmptyWindowListClearsTheTasks) {
    Windows windows;
    windows.List = {Window("a", "1")};
    SetupJumpList(kExecutable, windows.Provider());
    // The first call leaves a task behind, so the check below passes only if the second call
    // really commits an empty list. Skipping the commit when there are no windows would leave task
    // "a" in place.
    windows.List.clear();
    SetupJumpList(kExecutable, windows.Provider());
    EXPECT_TRUE(Committed().empty());
}

TEST_F(JumpList, AnEmptyExecutablePathMakesSeparators) {
    Windows windows;
    windows.List = {Window("a", "1"), Window("b", "2")};
    SetupJumpList(QString(), windows.Provider());
    const std::vector<Task> tasks = Committed();
    ASSERT_EQ(tasks.size(), 2u);
    for (const Task& task : tasks) {
        EXPECT_TRUE(task.Separator);
        EXPECT_FALSE(task.Title || task.Description || task.Path || task.Arguments || task.WorkingDirectory);
    }
}

TEST_F(JumpList, ASecondCallReplacesPathProviderAndList) {
    Windows first;
    first.List = {Window("a", "1"), Window("b", "2")};
    Windows second;
    second.List = {Window("c", "3")};
    SetupJumpList(kExecutable, first.Provider());
    SetupJumpList(QStringLiteral("/usr/games/vexal"), second.Provider());
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(second.Calls, 1);
    const std::vector<Task> tasks = Committed();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Title, Some(L"Move to current display c"));
    EXPECT_EQ(tasks[0].Path, Some(L"/usr/games/vexal"));
    EXPECT_EQ(tasks[0].WorkingDirectory, Some(L"/usr/games"));
}

TEST_F(JumpList, AProviderThatSetsUpTheListAgainIsSafe) {
    Windows inner;
    inner.List = {Window("inner", "2")};
    QVector<QJsonObject> outer = {Window("outer", "1")};
    bool reentered = false;
    // The inner call runs to its end first and commits "inner"; then this provider returns and the
    // outer call commits "outer" over it, so the last commit wins. The flag keeps the nested setup
    // to one run even if this provider were called again.
    SetupJumpList(kExecutable, [&]() -> QVector<QJsonObject>& {
        if (!reentered) {
            reentered = true;
            SetupJumpList(kExecutable, inner.Provider());  // replaces the stored provider mid-call
        }
        // By now the stored provider has been replaced while this closure is still running. The
        // captured reference used here is only valid if the library keeps the running callable
        // alive through the call, for example by calling a copy.
        return outer;
    });
    const std::vector<Task> tasks = Committed();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Title, Some(L"Move to current display outer"));
}

// --- Failures ----------------------------------------------------------------------------------

using JumpListFailure = Notifications;

// Calling an empty std::function throws std::bad_function_call. The counts place that throw:
// BeginList ran in both setups, but a shell link was created only in the first, so the provider is
// called between the two steps. With no commit reached, the list from the first setup stays.
TEST_F(JumpListFailure, AnEmptyProviderThrowsAfterBeginListAndKeepsTheOldList) {
    Windows windows;
    windows.List = {Window("kept", "1")};
    SetupJumpList(kExecutable, windows.Provider());
    EXPECT_THROW(SetupJumpList(kExecutable, WindowListProvider()), std::bad_function_call);
    EXPECT_EQ(standin::CallCount(Call::BeginList), 2);
    EXPECT_EQ(standin::CallCount(Call::CoCreateInstanceShellLink), 1);
    ASSERT_EQ(Committed().size(), 1u);
    EXPECT_EQ(Committed()[0].Title, Some(L"Move to current display kept"));
}

TEST_F(JumpListFailure, MissingListOrCollectionRaisesTheHresultAndKeepsTheOldList) {
    Windows windows;
    windows.List = {Window("kept", "1")};
    SetupJumpList(kExecutable, windows.Provider());
    const std::int32_t notInitialised = static_cast<std::int32_t>(0x800401F0u);
    for (Call call : {Call::CoCreateInstanceDestinationList, Call::CoCreateInstanceEnumerableObjectCollection}) {
        SCOPED_TRACE(standin::Name(call));
        // Of the last two arguments, the first is how many calls go through before the failure and
        // the second how many then fail. With 0 and 1 the failure is used up within one round, so
        // the next round gets past the destination list and reaches the collection.
        standin::InjectFailure(call, notInitialised, 0, 1);
        try {
            SetupJumpList(kExecutable, windows.Provider());
            ADD_FAILURE() << "no exception";
        } catch (const HresultError& error) {
            EXPECT_EQ(Hex(error.code()), Hex(notInitialised));
        }
        ASSERT_EQ(Committed().size(), 1u);
    }
    // Only the first setup asked for windows, so both objects are created before the provider is
    // called.
    EXPECT_EQ(windows.Calls, 1);
    // An out-of-memory code becomes std::bad_alloc instead of HresultError, so a host has to
    // expect both types from the same call.
    standin::InjectFailure(Call::CoCreateInstanceDestinationList, E_OUTOFMEMORY, 0, 1);
    EXPECT_THROW(SetupJumpList(kExecutable, windows.Provider()), std::bad_alloc);
}

TEST_F(JumpListFailure, ALinkThatCannotBeMadeLeavesOnlyItsTaskOut) {
    Windows windows;
    windows.List = {Window("a", "1"), Window("b", "2"), Window("c", "3")};
    // One link is made, the second fails and the third is made again, so "b" is the window lost.
    // The code is the same that raises std::bad_alloc for the destination list, yet here it ends
    // only in a skipped task.
    standin::InjectFailure(Call::CoCreateInstanceShellLink, E_OUTOFMEMORY, 1, 1);
    SetupJumpList(kExecutable, windows.Provider());
    const std::vector<Task> tasks = Committed();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].Title, Some(L"Move to current display a"));
    EXPECT_EQ(tasks[1].Title, Some(L"Move to current display c"));
}

// The shell refuses the whole list for one untitled task, so such a task is left out; a
// separator whose flag could not be set would be an untitled task as well.
TEST_F(JumpListFailure, ATaskWithoutItsTitleOrSeparatorFlagIsLeftOut) {
    struct Row {
        standin::Call Call;
        bool Separators;  // an empty executable path
    };
    const Row rows[] = {
        {Call::QueryInterfaceIPropertyStore, false},
        {Call::SHStrDupW, false},
        {Call::SetValue, false},
        {Call::Commit, false},
        {Call::QueryInterfaceIPropertyStore, true},
        {Call::SetValue, true},
        {Call::Commit, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(standin::Name(row.Call)) + (row.Separators ? ", separators" : ", tasks"));
        standin::Reset();
        ResetLibrary();
        // The single failure falls on the first window's entry, so "a" is dropped and "b" has to
        // survive.
        standin::InjectFailure(row.Call, E_FAIL, 0, 1);
        Windows windows;
        windows.List = {Window("a", "1"), Window("b", "2")};
        SetupJumpList(row.Separators ? QString() : kExecutable, windows.Provider());
        const std::vector<Task> tasks = Committed();
        ASSERT_EQ(tasks.size(), 1u);
        if (row.Separators) {
            EXPECT_TRUE(tasks[0].Separator);
        } else {
            EXPECT_EQ(tasks[0].Title, Some(L"Move to current display b"));
            EXPECT_EQ(tasks[0].Arguments, Some(L"-movewinonly 0x00000002"));
        }
    }
}

// What the library relies on: the shell takes titled tasks and separators, and refuses a list
// that holds any other link.
TEST_F(JumpListFailure, TheShellRefusesAnUntitledTask) {
    using platform::Ref;
    auto titled = [] {
        Ref<platform::ShellLink> link;
        EXPECT_EQ(platform::CreateShellLink(link.Put()), S_OK);
        platform::SetPath(link.Get(), L"/usr/games/vexal");
        platform::SetArguments(link.Get(), L"-movewinonly 0x00000001");
        Ref<platform::PropertyStore> store;
        EXPECT_EQ(platform::GetPropertyStore(link.Get(), store.Put()), S_OK);
        EXPECT_EQ(platform::SetTitle(store.Get(), L"title"), S_OK);
        EXPECT_EQ(platform::CommitProperties(store.Get()), S_OK);
        return link;
    };
    auto separator = [] {
        Ref<platform::ShellLink> link;
        EXPECT_EQ(platform::CreateShellLink(link.Put()), S_OK);
        Ref<platform::PropertyStore> store;
        EXPECT_EQ(platform::GetPropertyStore(link.Get(), store.Put()), S_OK);
        EXPECT_EQ(platform::SetSeparator(store.Get()), S_OK);
        EXPECT_EQ(platform::CommitProperties(store.Get()), S_OK);
        return link;
    };
    // Same path and arguments as the titled link, but the property store is never touched, so the
    // missing title is the only difference.
    auto untitled = [] {
        Ref<platform::ShellLink> link;
        EXPECT_EQ(platform::CreateShellLink(link.Put()), S_OK);
        platform::SetPath(link.Get(), L"/usr/games/vexal");
        platform::SetArguments(link.Get(), L"-movewinonly 0x00000001");
        return link;
    };

    // BeginList has to come before the tasks are added, and the tasks before the commit. The same
    // list object serves both collections, so a refusal must not spoil it for the next one.
    Ref<platform::DestinationList> list;
    ASSERT_EQ(platform::CreateDestinationList(list.Put()), S_OK);
    ASSERT_EQ(platform::BeginList(list.Get()), S_OK);
    {
        Ref<platform::ObjectCollection> refused;
        ASSERT_EQ(platform::CreateObjectCollection(refused.Put()), S_OK);
        // The valid link goes in first, which shows that the refusal covers the whole collection
        // and not just the untitled link.
        platform::AddObject(refused.Get(), titled().Get());
        platform::AddObject(refused.Get(), untitled().Get());
        EXPECT_EQ(Hex(platform::AddUserTasks(list.Get(), refused.Get())), Hex(E_INVALIDARG));
    }
    {
        Ref<platform::ObjectCollection> taken;
        ASSERT_EQ(platform::CreateObjectCollection(taken.Put()), S_OK);
        platform::AddObject(taken.Get(), titled().Get());
        platform::AddObject(taken.Get(), separator().Get());
        EXPECT_EQ(platform::AddUserTasks(list.Get(), taken.Get()), S_OK);
    }
    ASSERT_EQ(platform::CommitList(list.Get()), S_OK);
    const std::vector<Task> tasks = Committed();
    ASSERT_EQ(tasks.size(), 2u);  // nothing of the refused collection
    EXPECT_EQ(tasks[0].Title, Some(L"title"));
    EXPECT_TRUE(tasks[1].Separator);
}

TEST_F(JumpListFailure, IgnoredResultsDoNotStopTheCall) {
    struct Row {
        standin::Call Call;
        bool Committed;     // whether the shell took the list
        std::size_t Tasks;  // if so, with how many tasks
    };
    // A failed path, argument, directory or description setter costs no task, since the title is
    // still there. A failed AddObject loses one window, 2 - 1 = 1. A failed AddUserTasks loses
    // both, yet the commit goes ahead and publishes an empty list.
    const Row rows[] = {
        {Call::SetWorkingDirectory, true, 2}, {Call::SetPath, true, 2},   {Call::SetArguments, true, 2},
        {Call::SetDescription, true, 2},      {Call::AddObject, true, 1}, {Call::AddUserTasks, true, 0},
        {Call::BeginList, false, 0},  // the shell then refuses the tasks and the commit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(standin::Name(row.Call));
        standin::Reset();
        ResetLibrary();
        standin::InjectFailure(row.Call, E_FAIL, 0, 1);
        Windows windows;
        windows.List = {Window("a", "1"), Window("b", "2")};
        EXPECT_NO_THROW(SetupJumpList(kExecutable, windows.Provider()));
        // The commit is attempted in every row, even after BeginList has failed, so whether a list
        // exists is decided by the shell and not by an early return.
        EXPECT_EQ(standin::CallCount(Call::CommitList), 1);
        const std::optional<std::vector<Task>> list = standin::CommittedJumpList();
        ASSERT_EQ(list.has_value(), row.Committed);
        if (list) {
            EXPECT_EQ(list->size(), row.Tasks);
        }
    }
    // A failed commit is ignored as well.
    standin::Reset();
    standin::InjectFailure(Call::CommitList, E_FAIL);
    Windows windows;
    EXPECT_NO_THROW(SetupJumpList(kExecutable, windows.Provider()));
    EXPECT_FALSE(standin::CommittedJumpList().has_value());
}

}  // namespace
}  // namespace vexal::testing
