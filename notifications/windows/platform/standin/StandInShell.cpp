// Stand-in: the shell's destination list, object collection, shell links and property store.
#include <utility>

#include "StandInComTypes.h"
#include "StandInState.h"

namespace vexal::platform {

struct ShellLink : standin::Object {
    standin::Task Fields;  // what the link holds so far
};

// A write buffer in front of a link: SetTitle and SetSeparator change only the store, and
// CommitProperties copies the values into the link. The store keeps its own reference, so the link
// outlives a caller who releases it first.
struct PropertyStore : standin::Object {
    explicit PropertyStore(ShellLink* link) : Link(link) { Link->AddRef(); }
    ~PropertyStore() override { Link->Drop(); }
    ShellLink* Link;
    // Values set and not yet committed.
    std::optional<std::wstring> Title;
    bool Separator = false;
};

// Owns one reference per entry, taken in AddObject and given back when the collection goes. A link
// added twice is held twice and dropped twice.
struct ObjectCollection : standin::Object {
    ~ObjectCollection() override {
        for (ShellLink* link : Links) link->Drop();
    }
    std::vector<ShellLink*> Links;
};

// Tasks gather here as copies, and the machine's jump list stays as it was until CommitList.
// Beginning a list and then releasing it therefore changes nothing that a test can read.
struct DestinationList : standin::Object {
    bool Building = false;  // between BeginList and CommitList
    std::vector<standin::Task> Tasks;
};

}  // namespace vexal::platform

namespace vexal::standin {

std::optional<std::vector<Task>> CommittedJumpList() {
    std::lock_guard<std::mutex> hold(Lock());
    // The copy is made while the lock is still held. A committed list without tasks comes back as
    // an empty vector, not as nullopt.
    return State().JumpList;
}

}  // namespace vexal::standin

namespace vexal::platform {

using standin::Call;
using standin::Guarded;
using standin::Injected;

HResult CreateDestinationList(DestinationList** list) {
    *list = nullptr;
    // Injected also counts the call, so it runs before the other checks and a refused call still
    // appears in the log. The out pointer is already null by then, which leaves the caller nothing
    // to release on failure.
    if (HResult injected = Injected(Call::CoCreateInstanceDestinationList)) return injected;
    return Guarded([&]() -> HResult {
        *list = new DestinationList();
        return S_OK;
    });
}

HResult BeginList(DestinationList* list) {
    if (HResult injected = Injected(Call::BeginList)) return injected;
    if (!list) return E_POINTER;
    list->Building = true;
    // Beginning again discards the tasks added since the last BeginList, committed or not.
    list->Tasks.clear();
    return S_OK;
}

// The shell reads the links when the tasks are added; later changes to them do not show.
HResult AddUserTasks(DestinationList* list, ObjectCollection* tasks) {
    if (HResult injected = Injected(Call::AddUserTasks)) return injected;
    if (!list || !tasks) return E_POINTER;
    if (!list->Building) return E_UNEXPECTED;
    // A task needs a title to be shown; only a separator goes without.
    for (const ShellLink* link : tasks->Links)
        if (!link->Fields.Separator && !link->Fields.Title) return E_INVALIDARG;
    // Every link has passed the check before the first copy, so of three links with an untitled
    // second one, none is added. Repeated calls append to the tasks already there.
    return Guarded([&]() -> HResult {
        for (ShellLink* link : tasks->Links) list->Tasks.push_back(link->Fields);
        return S_OK;
    });
}

HResult CommitList(DestinationList* list) {
    if (HResult injected = Injected(Call::CommitList)) return injected;
    if (!list) return E_POINTER;
    if (!list->Building) return E_UNEXPECTED;
    return Guarded([&]() -> HResult {
        // Injected takes this same non-recursive mutex, so it has to be finished before the lock
        // is taken here; calling it inside would deadlock.
        std::lock_guard<std::mutex> hold(standin::Lock());
        standin::State().JumpList = list->Tasks;
        // Cleared only after the copy succeeded: an allocation failure leaves the list open for
        // another CommitList, while a second commit after a success gets E_UNEXPECTED until
        // BeginList runs again.
        list->Building = false;
        return S_OK;
    });
}

HResult CreateObjectCollection(ObjectCollection** collection) {
    *collection = nullptr;
    if (HResult injected = Injected(Call::CoCreateInstanceEnumerableObjectCollection)) return injected;
    return Guarded([&]() -> HResult {
        *collection = new ObjectCollection();
        return S_OK;
    });
}

HResult AddObject(ObjectCollection* collection, ShellLink* link) {
    if (HResult injected = Injected(Call::AddObject)) return injected;
    if (!collection || !link) return E_POINTER;
    return Guarded([&]() -> HResult {
        collection->Links.push_back(link);
        // Taken after push_back, which may throw; the other way round, a failed allocation would
        // leave a reference that nobody drops.
        link->AddRef();
        return S_OK;
    });
}

HResult CreateShellLink(ShellLink** link) {
    *link = nullptr;
    if (HResult injected = Injected(Call::CoCreateInstanceShellLink)) return injected;
    return Guarded([&]() -> HResult {
        *link = new ShellLink();
        return S_OK;
    });
}

namespace {

// Shared body of the link's text setters: `field` selects the member of Task to write, and `call`
// keeps counts and injected failures separate for each setter. An empty text still sets the
// optional, so it differs from a field never set.
HResult SetField(Call call, ShellLink* link, std::optional<std::wstring> standin::Task::*field,
                 const std::wstring& value) {
    if (HResult injected = Injected(call)) return injected;
    if (!link) return E_POINTER;
    return Guarded([&]() -> HResult {
        link->Fields.*field = value;
        return S_OK;
    });
}

}  // namespace

HResult SetWorkingDirectory(ShellLink* link, const std::wstring& directory) {
    return SetField(Call::SetWorkingDirectory, link, &standin::Task::WorkingDirectory, directory);
}
HResult SetPath(ShellLink* link, const std::wstring& path) {
    return SetField(Call::SetPath, link, &standin::Task::Path, path);
}
HResult SetArguments(ShellLink* link, const std::wstring& arguments) {
    return SetField(Call::SetArguments, link, &standin::Task::Arguments, arguments);
}
HResult SetDescription(ShellLink* link, const std::wstring& description) {
    return SetField(Call::SetDescription, link, &standin::Task::Description, description);
}

HResult GetPropertyStore(ShellLink* link, PropertyStore** store) {
    *store = nullptr;
    if (HResult injected = Injected(Call::QueryInterfaceIPropertyStore)) return injected;
    if (!link) return E_POINTER;
    return Guarded([&]() -> HResult {
        *store = new PropertyStore(link);
        return S_OK;
    });
}

HResult SetTitle(PropertyStore* store, const std::wstring& title) {
    // One title stands for two platform calls, in this order. A failure injected into SHStrDupW
    // returns before SetValue is counted, and either failure leaves the pending title unchanged.
    if (HResult injected = Injected(Call::SHStrDupW)) return injected;
    if (HResult injected = Injected(Call::SetValue)) return injected;
    if (!store) return E_POINTER;
    return Guarded([&]() -> HResult {
        store->Title = title;
        return S_OK;
    });
}

HResult SetSeparator(PropertyStore* store) {
    // Shares its counter with SetTitle: after one successful title, a SetValue failure injected
    // beforehand with a skip of 1 hits this call.
    if (HResult injected = Injected(Call::SetValue)) return injected;
    if (!store) return E_POINTER;
    store->Separator = true;
    return S_OK;
}

HResult CommitProperties(PropertyStore* store) {
    if (HResult injected = Injected(Call::Commit)) return injected;
    if (!store) return E_POINTER;
    return Guarded([&]() -> HResult {
        // Only values that were set are copied, so a store used just for a separator does not
        // erase the link's title. Nothing here turns a separator back into a plain task.
        if (store->Title) store->Link->Fields.Title = store->Title;
        if (store->Separator) store->Link->Fields.Separator = true;
        return S_OK;
    });
}

// The Release overloads need a non-null object, which Ref checks before calling. The last
// reference deletes the object, and with a collection or a property store that also drops the
// links it holds.
void Release(DestinationList* object) noexcept { object->Drop(); }
void Release(ObjectCollection* object) noexcept { object->Drop(); }
void Release(ShellLink* object) noexcept { object->Drop(); }
void Release(PropertyStore* object) noexcept { object->Drop(); }

}  // namespace vexal::platform
