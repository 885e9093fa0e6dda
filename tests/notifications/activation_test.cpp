// The activator's COM classes and the road of a click to the host's most recent handler.
#include <stdexcept>

#include "Activation.h"
#include "Fixture.h"

namespace vexal::testing {
namespace {

// An id that neither COM class answers, for the rows that expect E_NOINTERFACE.
const IID kUnrelated = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// A factory as the platform sees it, released at the end.
struct Factory {
    // QueryInterface adds a reference of its own for Com, so the one that came with the new object
    // is given back here. Com then holds the only reference the test owns.
    Factory() {
        IUnknown* object = windows::NewCallbackFactory();
        EXPECT_EQ(object->QueryInterface(com::kIidClassFactory, reinterpret_cast<void**>(&Com)), S_OK);
        object->Release();
    }
    ~Factory() { Com->Release(); }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release it twice.
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // The caller owns the returned reference and must release it before the test ends, or the
    // fixture's count of live objects is not back at zero.
    INotificationActivationCallback* NewCallback() {
        INotificationActivationCallback* made = nullptr;
        EXPECT_EQ(
            Com->CreateInstance(nullptr, com::kIidNotificationActivationCallback, reinterpret_cast<void**>(&made)),
            S_OK);
        return made;
    }
    IClassFactory* Com = nullptr;
};

// --- The record ---------------------------------------------------------------------------------

TEST(ActivationRecord, StartsWithANewEmptyMapAndCopiesShareIt) {
    DesktopNotificationActivatedEventArgsCompat record;
    ASSERT_TRUE(record.UserInput);
    EXPECT_EQ(record.UserInput.Size(), 0u);
    EXPECT_TRUE(record.Argument.empty());
    // Both maps are empty, so this compares which map object each record holds, not the contents.
    // Two records that shared one map would mix the input of separate clicks.
    EXPECT_NE(DesktopNotificationActivatedEventArgsCompat().UserInput, record.UserInput);

    // Copying a record copies the handle to the map, not its entries. What is inserted through the
    // copy is therefore found through the original.
    DesktopNotificationActivatedEventArgsCompat copy = record;
    copy.UserInput.Insert(L"reply", L"hi");
    EXPECT_EQ(record.UserInput.Lookup(L"reply"), L"hi");
    // A move passes on the same map object, so the result still equals the first record's map.
    DesktopNotificationActivatedEventArgsCompat moved = std::move(copy);
    EXPECT_EQ(moved.UserInput, record.UserInput);
}

// --- The factory and the callback as COM objects -------------------------------------------------

using ComClasses = Notifications;

TEST_F(ComClasses, FactoryRefusesAggregationAndUnknownInterfacesWithANullResult) {
    Factory factory;
    // Taken after the factory is made, so the factory is part of the baseline and only a leaked
    // callback can raise the count.
    const int liveBefore = standin::LiveObjects();
    struct Row {
        // Outer tells whether an outer object is passed. The factory itself serves as that object,
        // since any non-null pointer asks for aggregation.
        const char* Case;
        bool Outer;
        IID Interface;
        HRESULT Expected;
    };
    const Row rows[] = {
        {"aggregation", true, com::kIidNotificationActivationCallback, CLASS_E_NOAGGREGATION},
        {"an interface the callback lacks", false, kUnrelated, E_NOINTERFACE},
        {"the class factory interface", false, com::kIidClassFactory, E_NOINTERFACE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // Starting from a non-null value shows that the refusal itself wrote the null, as COM asks
        // of a failed creation.
        void* result = &factory;  // anything but null
        EXPECT_EQ(factory.Com->CreateInstance(row.Outer ? factory.Com : nullptr, row.Interface, &result), row.Expected);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(standin::LiveObjects(), liveBefore);  // a refused callback is gone again
    }
    EXPECT_EQ(factory.Com->LockServer(1), S_OK);
    EXPECT_EQ(factory.Com->LockServer(0), S_OK);
}

TEST_F(ComClasses, BothClassesAreAgileAndAnswerOnlyTheirInterfaces) {
    Factory factory;
    INotificationActivationCallback* callback = factory.NewCallback();
    struct Row {
        const char* Case;
        IID Interface;
        HRESULT ForFactory;
        HRESULT ForCallback;
    };
    const Row rows[] = {
        {"IUnknown", com::kIidUnknown, S_OK, S_OK},
        {"IAgileObject", com::kIidAgileObject, S_OK, S_OK},
        {"IMarshal", com::kIidMarshal, S_OK, S_OK},
        {"IClassFactory", com::kIidClassFactory, S_OK, E_NOINTERFACE},
        {"INotificationActivationCallback", com::kIidNotificationActivationCallback, E_NOINTERFACE, S_OK},
        {"unrelated", kUnrelated, E_NOINTERFACE, E_NOINTERFACE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // The order here must match that of the expected codes below: index 0 is the factory,
        // index 1 the callback.
        IUnknown* objects[] = {factory.Com, callback};
        const HRESULT expected[] = {row.ForFactory, row.ForCallback};
        for (int i = 0; i < 2; ++i) {
            // Starts null for each query, so the reference check below runs only when an interface
            // was really handed out.
            void* answer = nullptr;
            EXPECT_EQ(objects[i]->QueryInterface(row.Interface, &answer), expected[i]);
            if (answer) {
                // Each answer holds a reference on the object itself, also the marshaler's.
                EXPECT_EQ(objects[i]->AddRef(), 3u);
                // The 3 is made up of the test's own reference, the answer's and the one just
                // added. The last two are dropped here, so the next row starts from a count of 1
                // again.
                objects[i]->Release();
                static_cast<IUnknown*>(answer)->Release();
            }
        }
    }
    EXPECT_EQ(callback->QueryInterface(com::kIidUnknown, nullptr), E_POINTER);
    // Reaching 0 shows that the queries above left no reference behind on the callback.
    EXPECT_EQ(callback->Release(), 0u);
}

// --- Activate -----------------------------------------------------------------------------------

using Activate = Notifications;

TEST_F(Activate, WithoutAHandlerSucceedsAndDoesNothing) {
    Factory factory;
    INotificationActivationCallback* callback = factory.NewCallback();
    standin::InjectFailure(Call::StringMap, E_FAIL);  // would show if a map were made
    EXPECT_EQ(callback->Activate(kAppId.c_str(), L"x", nullptr, 0), S_OK);
    EXPECT_EQ(standin::CallCount(Call::StringMap), 0);
    callback->Release();
}

// The registration guard sits at the head of the history clearing, the step before the request
// installs its forwarder: refused there, the request never makes clicks reach the host.
TEST_F(Activate, BeforeARegistrationTheRequestIsRefusedAndClicksReachNothing) {
    int calls = 0;
    notifications::SetHostHandler([&](DesktopNotificationActivatedEventArgsCompat) { ++calls; });
    try {
        desktop::ClearNotifications();
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Must call Register first.");
    }
    EXPECT_EQ(standin::CallCount(Call::get_History), 0);
    Factory factory;
    INotificationActivationCallback* callback = factory.NewCallback();
    EXPECT_EQ(callback->Activate(kAppId.c_str(), L"x", nullptr, 0), S_OK);
    EXPECT_EQ(calls, 0);
    callback->Release();
}

TEST_F(Activate, BuildsTheRecordFromTheArgumentsAndTheInput) {
    std::vector<DesktopNotificationActivatedEventArgsCompat> seen;
    // Sets the activation handler directly, without a request, so the test sees the record just as
    // Activate built it.
    notifications::SetActivationHandler(
        [&](DesktopNotificationActivatedEventArgsCompat args) { seen.push_back(args); });
    Factory factory;
    INotificationActivationCallback* callback = factory.NewCallback();

    struct Row {
        // Arguments and Input are what the platform passes in; Argument and Map are what the
        // record must then hold.
        const char* Case;
        LPCWSTR Arguments;
        std::vector<NOTIFICATION_USER_INPUT_DATA> Input;
        std::wstring Argument;
        std::map<std::wstring, std::wstring> Map;
    };
    const Row rows[] = {
        {"no input: an empty map, not a null one", L"action=open", {}, L"action=open", {}},
        {"empty arguments", L"", {{L"k", L"v"}}, L"", {{L"k", L"v"}}},
        {"null arguments read as empty", nullptr, {}, L"", {}},
        {"two inputs",
         L"a",
         {{L"reply", L"hello"}, {L"choice", L"2"}},
         L"a",
         {{L"reply", L"hello"}, {L"choice", L"2"}}},
        {"a repeated key keeps the later value",
         L"a",
         {{L"reply", L"first"}, {L"reply", L"second"}},
         L"a",
         {{L"reply", L"second"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // One callback serves all rows, so the list is emptied to make a size of 1 mean exactly
        // one call for this row.
        seen.clear();
        // A row without input passes a null pointer with a count of 0, the pair that must still
        // give an empty map.
        EXPECT_EQ(callback->Activate(L"ignored", row.Arguments, row.Input.empty() ? nullptr : row.Input.data(),
                                     static_cast<ULONG>(row.Input.size())),
                  S_OK);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Argument, row.Argument);
        ASSERT_TRUE(seen[0].UserInput);
        // The size catches entries that the lookups would not. For the repeated key two inputs go
        // in and the size must be 1, with "second" as the value.
        EXPECT_EQ(seen[0].UserInput.Size(), row.Map.size());
        for (const auto& [key, value] : row.Map) EXPECT_EQ(seen[0].UserInput.Lookup(key), value);
    }
    callback->Release();
}

TEST_F(Activate, FailuresAreReportedAndNoHandlerIsCalled) {
    int calls = 0;
    notifications::SetActivationHandler([&](DesktopNotificationActivatedEventArgsCompat) { ++calls; });
    Factory factory;
    INotificationActivationCallback* callback = factory.NewCallback();
    // Two inputs are needed so that one insertion can succeed before another fails.
    const NOTIFICATION_USER_INPUT_DATA input[] = {{L"a", L"1"}, {L"b", L"2"}};

    struct Row {
        const char* Case;
        standin::Call Call;
        // How many calls go through before the failure. With 1 for Insert, key "a" is stored and
        // key "b" fails, so a half-filled map must not reach the handler.
        int Skip;
        HRESULT Code;
    };
    const Row rows[] = {
        {"the map cannot be made", Call::StringMap, 0, E_FAIL},
        {"the map cannot be made for lack of memory", Call::StringMap, 0, E_OUTOFMEMORY},
        {"the second insertion fails", Call::Insert, 1, static_cast<HRESULT>(0x8000000Eu)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // The final 1 limits the failure to a single call, so it is used up within its row and
        // does not spill into the next one or into the null data check after the loop.
        standin::InjectFailure(row.Call, row.Code, row.Skip, 1);
        EXPECT_EQ(Hex(callback->Activate(L"", L"x", input, 2)), Hex(row.Code));
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(callback->Activate(L"", L"x", nullptr, 2), E_POINTER);  // a count without data
    EXPECT_EQ(calls, 0);
    callback->Release();
}

TEST_F(Activate, AHandlerThatThrowsDoesNotLeaveTheComCall) {
    Factory factory;
    INotificationActivationCallback* callback = factory.NewCallback();
    // A runtime_error carries no HRESULT, so the call reports the general E_FAIL. No C++ exception
    // may cross the COM boundary to the caller.
    notifications::SetActivationHandler(
        [](DesktopNotificationActivatedEventArgsCompat) { throw std::runtime_error("host bug"); });
    EXPECT_EQ(callback->Activate(L"", L"x", nullptr, 0), E_FAIL);
    // An HresultError brings its own code, and that code is what the caller gets instead of
    // E_FAIL.
    notifications::SetActivationHandler(
        [](DesktopNotificationActivatedEventArgsCompat) { throw HresultError(E_INVALIDARG); });
    EXPECT_EQ(callback->Activate(L"", L"x", nullptr, 0), E_INVALIDARG);
    callback->Release();
}

}  // namespace
}  // namespace vexal::testing
