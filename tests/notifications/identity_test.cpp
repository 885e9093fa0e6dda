// Package identity, the registration guard, the activator's class id, and what a request
// registers for the current user.
#include <dlfcn.h>

#include "Fixture.h"
#include "Identity.h"

namespace vexal::testing {
namespace {

using standin::RegistryEvent;
using windows::HasPackageIdentity;
using windows::RequireRegistration;

// Sends a request with no text lines and a handler that does nothing, since these tests look at
// what is registered and not at clicks.
void Request(const QString& displayName = QStringLiteral("Vexal")) {
    ProcessDesktopNotification(displayName, {}, [](DesktopNotificationActivatedEventArgsCompat) {});
}

// Turns the guard's outcome into a string that can be compared. Only a thrown C string is caught;
// any other exception would fail the test.
std::string GuardText() {
    try {
        RequireRegistration();
    } catch (const char* text) {
        return text;
    }
    return "(passed)";
}

// --- Package identity and the guard ------------------------------------------------------------

using PackageIdentity = Notifications;

TEST_F(PackageIdentity, IsAskedOnceAndKeptForTheWholeLoad) {
    // The first question fixes the answer, so it has to come before the platform's state is
    // changed below.
    EXPECT_FALSE(HasPackageIdentity());
    standin::SetPackageIdentity(true);  // the verdict does not follow the platform any more
    EXPECT_FALSE(HasPackageIdentity());
    Request();
    Request();
    EXPECT_FALSE(HasPackageIdentity());
    // Three direct questions and two requests together lead to a single platform call.
    EXPECT_EQ(standin::CallCount(Call::GetPackageFamilyName), 1);
}

TEST_F(PackageIdentity, OnlySuccessMeansPackaged) {
    struct Row {
        const char* Case;
        bool Packaged;
        // A platform result code that replaces the real one. Since 0 means success, it can serve
        // as the mark for no injection.
        std::int32_t Injected;  // 0: none
        bool Expected;
    };
    // The last two rows describe a packaged process whose query fails. They must still count as
    // unpackaged, because only a result of 0 is taken as proof.
    const Row rows[] = {
        {"packaged, the family name fits the buffer", true, 0, true},
        {"no package", false, 0, false},
        {"buffer too small", true, 122, false},
        {"access denied", true, 5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        standin::Reset();
        // The verdict is kept for the whole load, so without this the first row's true would
        // answer for the rows after it.
        ResetLibrary();
        standin::SetPackageIdentity(row.Packaged);
        if (row.Injected) standin::InjectFailure(Call::GetPackageFamilyName, row.Injected);
        EXPECT_EQ(HasPackageIdentity(), row.Expected);
    }
}

TEST_F(PackageIdentity, GuardRefusesUntilTheFirstRequestRegisters) {
    EXPECT_EQ(GuardText(), "Must call Register first.");
    EXPECT_EQ(GuardText(), "Must call Register first.");  // a refusal changes nothing
    // The request passes its own guard because it registers first. What it registered then lets
    // later calls through.
    Request();
    EXPECT_EQ(GuardText(), "(passed)");
    EXPECT_EQ(windows::State().ApplicationId, kAppId);
}

TEST_F(PackageIdentity, PackagedProcessPassesTheGuardAndRegistersNothing) {
    standin::SetPackageIdentity(true);
    // A packaged process passes before any request, where an unpackaged one is refused.
    EXPECT_EQ(GuardText(), "(passed)");
    Request();
    // The id stays empty although a request was made, so the id alone does not tell whether the
    // guard passes.
    EXPECT_TRUE(windows::State().ApplicationId.empty());
    EXPECT_TRUE(standin::Registry().empty());
    EXPECT_EQ(standin::CallCount(Call::RegSetKeyValueW), 0);
    EXPECT_EQ(standin::CallCount(Call::RegDeleteKeyValueW), 0);
    EXPECT_TRUE(standin::ClassObjects().empty());
}

// --- The activator's class id ------------------------------------------------------------------

TEST(DeriveActivatorClsid, HashesUtf16LittleEndianBytesIntoDigitsPaddedWithZeros) {
    struct Row {
        std::wstring Id;
        std::wstring Clsid;
    };
    // The digits are filled up with zeros on the right to 32 and split 8-4-4-4-12. For the first
    // id, 9539338766268136461 has 19 digits, so the final 0 of "4610" is already padding. For "a"
    // there are 18 digits, and both zeros of "8400" are.
    const Row rows[] = {
        // The fixed id: 19 digits, so 13 zeros at the end.
        {L"Microsoft.SampleCppWinRtApp", L"95393387-6626-8136-4610-000000000000"},
        // Code units above 0xFF: the high byte counts too.
        {L"Vexal.\u00DCn\u00EFcode.\u65E5\u672C", L"11992016-4921-5507-5868-000000000000"},
        // A character outside the BMP is two code units.
        {L"Vexal.\U0001F3AE.Client", L"17641658-9368-3890-5833-000000000000"},
        // Short ids work the same way (18 digits).
        {L"a", L"62033789-6427-4180-8400-000000000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.Id));
        EXPECT_EQ(windows::DeriveActivatorClsid(row.Id), row.Clsid);
    }
}

// --- What a request registers ------------------------------------------------------------------

using Registration = Notifications;

// The complete registry after a request. Tests compare it as a whole, so a stray value fails them
// as much as a missing one. There is no IconUri, because a request deletes it.
standin::RegistryKeys ExpectedRegistry(const std::wstring& executable, const std::wstring& name) {
    return {
        {kServerKey, {{L"", RegSz(L"\"" + executable + L"\" -BarActivated")}}},
        {kAppKey,
         {{L"DisplayName", RegSz(name)},
          {L"IconBackgroundColor", RegSz(L"")},
          {L"CustomActivator", RegSz(L"{" + kClsid + L"}")}}},
    };
}

TEST_F(Registration, OneRequestWritesTheIdentityAndTheLaunchCommand) {
    Request(QStringLiteral("Vexal Client"));
    EXPECT_EQ(standin::Registry(), ExpectedRegistry(standin::kDefaultExecutablePath, L"Vexal Client"));
    // An empty REG_SZ still holds its terminator, one UTF-16 unit of 2 bytes.
    EXPECT_EQ(standin::Registry()[kAppKey][L"IconBackgroundColor"].Bytes.size(), 2u);
    // The first member is true for a deletion and false for a write. The log has four entries
    // although a deletion was tried as well, since one that finds nothing is not logged.
    const std::vector<RegistryEvent> order = {
        {false, kServerKey, L""},
        {false, kAppKey, L"DisplayName"},
        {false, kAppKey, L"IconBackgroundColor"},
        {false, kAppKey, L"CustomActivator"},
    };
    EXPECT_EQ(standin::RegistryLog(), order);
    EXPECT_EQ(standin::CallCount(Call::RegDeleteKeyValueW), 1);  // IconUri was not there: no harm
}

TEST_F(Registration, ExistingIconUriIsDeletedBetweenTheNameAndTheColour) {
    // Put in place before the request, so that the deletion finds something and shows up in the
    // log between the two writes.
    standin::PutRegistryValue(kAppKey, L"IconUri", RegSz(L"C:\\icon.png"));
    Request();
    EXPECT_EQ(standin::Registry(), ExpectedRegistry(standin::kDefaultExecutablePath, L"Vexal"));
    const std::vector<RegistryEvent> order = {
        {false, kServerKey, L""},
        {false, kAppKey, L"DisplayName"},
        {true, kAppKey, L"IconUri"},
        {false, kAppKey, L"IconBackgroundColor"},
        {false, kAppKey, L"CustomActivator"},
    };
    EXPECT_EQ(standin::RegistryLog(), order);
}

TEST_F(Registration, SecondRequestLeavesTheSameStateAndRegistersOneMoreClassObject) {
    Request(QStringLiteral("Vexal"));
    // A copy of the state after one request, to be compared once the second has written the same
    // values again.
    const standin::RegistryKeys afterOne = standin::Registry();
    Request(QStringLiteral("Vexal"));
    EXPECT_EQ(standin::Registry(), afterOne);
    // The values are overwritten, but the class object is not replaced: each request adds one more
    // to the table.
    EXPECT_EQ(standin::ClassObjects().size(), 2u);
}

TEST_F(Registration, ClassObjectIsALocalServerFactoryHeldOnlyByTheRegistration) {
    Request();
    const std::vector<standin::ClassObject> table = standin::ClassObjects();
    ASSERT_EQ(table.size(), 1u);
    platform::Guid expected{};
    // The parser takes the class id in braces, while kClsid is kept without them.
    ASSERT_EQ(platform::ParseClsid(L"{" + kClsid + L"}", &expected), 0);
    EXPECT_EQ(std::memcmp(&table[0].Clsid, &expected, sizeof expected), 0);
    EXPECT_EQ(table[0].Context, platform::kClsctxLocalServer);
    EXPECT_EQ(table[0].Flags, platform::kRegclsMultipleUse);
    // A count of 2 is the registration's reference plus the one just added, so the library kept
    // none for itself. The Release below returns to 1 and leaves the table as it was.
    EXPECT_EQ(table[0].Object->AddRef(), 2u);
    EXPECT_EQ(table[0].Object->Release(), 1u);
}

TEST_F(Registration, DisplayNameIsStoredAsUtf16AndEndsAtANul) {
    struct Row {
        const char* Case;
        QString Name;
        std::u16string Stored;
    };
    // The length 12 covers "Vexal", the NUL and "hidden" (5 + 1 + 6). Without it the QString would
    // end at the NUL and the case would test nothing.
    const Row rows[] = {
        {"accents and CJK", QString::fromUtf8("V\u00E9xal \u65E5\u672C"), u"V\u00E9xal \u65E5\u672C"},
        {"outside the BMP", QString::fromUtf8("Vexal \U0001F3AE"), u"Vexal \U0001F3AE"},
        {"a NUL inside", QString::fromUtf8("Vexal\0hidden", 12), u"Vexal"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Request(row.Name);
        const standin::RegistryValue stored = standin::Registry()[kAppKey][L"DisplayName"];
        EXPECT_EQ(stored.Bytes, standin::RegSzBytes(row.Stored));
        // Two bytes for each UTF-16 unit and two for the terminator. "Vexal" takes 12 bytes; the
        // name with the emoji has 8 units, as the emoji needs two, and takes 18.
        EXPECT_EQ(stored.Bytes.size(), 2 * (row.Stored.size() + 1));
    }
}

TEST_F(Registration, ExecutablePathIsReadInFullAndQuoted) {
    struct Row {
        const char* Case;
        std::wstring Path;
        std::vector<std::uint32_t> Capacities;  // of each GetModuleFileNameW call
    };
    // The rows pad this 17-character folder to an exact length: for 99 characters they add 82.
    const std::wstring folder = L"/srv/Vexal Games/";
    // The buffer of 100 includes the terminator, so 99 characters fit at once. With 100 the path
    // is cut and a second call with 200 follows. For 450, the sizes 100, 200 and 400 are too small
    // and 800 is enough.
    const Row rows[] = {
        {"short, with spaces", L"/opt/My Games/vexal client.exe", {100}},
        {"99 characters fit with the terminator", folder + std::wstring(99 - folder.size(), L'x'), {100}},
        {"100 characters are cut at first", folder + std::wstring(100 - folder.size(), L'x'), {100, 200}},
        {"450 characters: the buffer doubles until they fit",
         folder + std::wstring(450 - folder.size(), L'y'),
         {100, 200, 400, 800}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // Also clears the recorded buffer sizes, so that the list compared below belongs to this
        // row alone.
        standin::Reset();
        ResetLibrary();
        standin::SetExecutablePath(row.Path);
        Request();
        EXPECT_EQ(Text(standin::Registry()[kServerKey][L""]), L"\"" + row.Path + L"\" -BarActivated");
        EXPECT_EQ(standin::ModuleFileNameCapacities(), row.Capacities);
    }
}

// --- Failures ----------------------------------------------------------------------------------

TEST_F(Registration, FailedRegistryWritesAreIgnoredAndTheRestIsWritten) {
    // The first write, the launch command, goes through; the second, DisplayName, fails once; the
    // writes after it succeed again.
    standin::InjectFailure(Call::RegSetKeyValueW, 5 /* access denied */, 1, 1);  // DisplayName
    standin::InjectFailure(Call::RegDeleteKeyValueW, 5);
    Request();
    standin::RegistryKeys expected = ExpectedRegistry(standin::kDefaultExecutablePath, L"Vexal");
    // Only the refused value may be missing. The values written after it must be there, or one
    // failure has stopped the rest.
    expected[kAppKey].erase(L"DisplayName");
    EXPECT_EQ(standin::Registry(), expected);
    EXPECT_EQ(standin::ShownNotifications().size(), 1u);
}

// As on a thread without COM: the registration fails, the request goes on, and clicks are lost.
TEST_F(Registration, FailedClassRegistrationIsIgnoredAndTheValuesAreWritten) {
    standin::InjectFailure(Call::CoRegisterClassObject, static_cast<std::int32_t>(0x800401F0u));
    Request();
    EXPECT_TRUE(standin::ClassObjects().empty());
    EXPECT_EQ(standin::Registry(), ExpectedRegistry(standin::kDefaultExecutablePath, L"Vexal"));
    EXPECT_EQ(standin::ShownNotifications().size(), 1u);
    // The notification is still shown, but a click finds no class object for the activator and
    // reports that the class is not registered.
    EXPECT_EQ(Hex(standin::ClickBody(standin::ShownNotifications().at(0))), Hex(REGDB_E_CLASSNOTREG));
}

// --- The library stays loaded once COM holds its class object ---------------------------------

const void* ThisLibrary() {
    // dladdr finds the loaded image that contains the address of State, a function of the library.
    // The base address of that image is what a pin is expected to name.
    Dl_info module{};
    EXPECT_NE(dladdr(&windows::State(), &module), 0);
    return module.dli_fbase;
}

using ModulePin = Notifications;

TEST_F(ModulePin, TheFirstRegisteredClassObjectPinsTheLibraryOnce) {
    Request();
    // The whole list is compared, so this checks both which module is pinned and that it is pinned
    // once.
    EXPECT_EQ(standin::PinnedModules(), std::vector<const void*>{ThisLibrary()});
    Request();
    EXPECT_EQ(standin::ClassObjects().size(), 2u);
    // The second request registers another class object, but a successful pin is remembered and
    // not asked for again.
    EXPECT_EQ(standin::CallCount(Call::GetModuleHandleExW), 1);
}

TEST_F(ModulePin, OnlyASuccessfulRegistrationPinsAndAFailedPinIsTriedAgain) {
    struct Row {
        const char* Case;
        // Fails during the first request only, so the second one shows how the library recovers.
        standin::Call Failing;  // fails once
        int PinsAfterFirst;
        int CallsAfterSecond;  // of GetModuleHandleExW
    };
    // If the class object is refused or the id does not parse, the first request never gets to the
    // pin and the second makes the only call, so 1. If the pin itself fails, both requests call
    // it, so 2.
    const Row rows[] = {
        {"the class object is refused", Call::CoRegisterClassObject, 0, 1},
        {"the class id does not parse", Call::CLSIDFromString, 0, 1},
        {"the pin fails", Call::GetModuleHandleExW, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        standin::Reset();
        // Makes the library forget the pin of the row before, which would otherwise keep this row
        // from pinning at all.
        ResetLibrary();
        standin::InjectFailure(row.Failing, static_cast<std::int32_t>(0x800401F0u), 0, 1);
        try {
            Request();
        } catch (const HresultError&) {
            // CLSIDFromString's failure leaves the request
        }
        EXPECT_EQ(standin::PinnedModules().size(), static_cast<std::size_t>(row.PinsAfterFirst));
        Request();
        // Whatever failed the first time, the library ends up pinned exactly once after the second
        // request.
        EXPECT_EQ(standin::PinnedModules(), std::vector<const void*>{ThisLibrary()});
        EXPECT_EQ(standin::CallCount(Call::GetModuleHandleExW), row.CallsAfterSecond);
    }
}

TEST_F(ModulePin, APackagedProcessRegistersNothingAndPinsNothing) {
    standin::SetPackageIdentity(true);
    Request();
    // A pin follows the registration of a class object, and a packaged process registers none.
    EXPECT_TRUE(standin::PinnedModules().empty());
    EXPECT_EQ(standin::CallCount(Call::GetModuleHandleExW), 0);
}

TEST_F(Registration, UnparsableClassIdRaisesItsHresultAfterStoringTheId) {
    const std::int32_t classString = static_cast<std::int32_t>(0x800401F3u);
    standin::InjectFailure(Call::CLSIDFromString, classString);
    try {
        // Unlike a refused registry write or class registration, a class id that does not parse
        // ends the request with an exception.
        Request();
        FAIL() << "no exception";
    } catch (const HresultError& error) {
        EXPECT_EQ(Hex(error.code()), Hex(classString));
    }
    // The id is stored before the class id is parsed, so it remains after the failure. The
    // registry writes and the notification come later and must not have happened.
    EXPECT_EQ(windows::State().ApplicationId, kAppId);
    EXPECT_TRUE(standin::ClassObjects().empty());
    EXPECT_EQ(standin::CallCount(Call::RegSetKeyValueW), 0);
    EXPECT_TRUE(standin::ShownNotifications().empty());
}

}  // namespace
}  // namespace vexal::testing
