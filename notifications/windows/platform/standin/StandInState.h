// What the stand-in's parts share: the machine's state behind one lock, the failure table, and
// the reference-counted base of the objects handed out through the seam.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_STATE_H
#define VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_STATE_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "StandIn.h"

namespace vexal::standin {

struct Failure {
    std::int32_t Code = 0;
    int Skip = 0;
    int Times = -1;
};

struct Machine {
    bool Packaged = false;
    std::wstring ExecutablePath = kDefaultExecutablePath;
    std::map<Call, Failure> Failures;
    std::map<Call, int> Calls;
    std::vector<Call> CallLog;
    std::vector<const void*> PinnedModules;
    std::vector<std::uint32_t> ModuleFileNameCapacities;
    RegistryKeys Registry;  // keys compared as written; the library always spells them alike
    std::vector<RegistryEvent> RegistryLog;
    std::vector<ClassObject> ClassObjects;
    std::vector<Notification> Shown;
    std::map<std::wstring, std::vector<Notification>> History;
    std::optional<std::vector<Task>> JumpList;
};

// The lock is taken for every access, because clicks arrive on their own threads.
std::mutex& Lock();
Machine& State();  // with Lock held

// Counts the call and answers the failure injected for it, or 0. Takes the lock itself.
std::int32_t Injected(Call call);

// An object handed out through the seam: starts with one reference.
class Object {
   public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();
    void AddRef() noexcept { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Drop() noexcept {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

   private:
    std::atomic<int> m_References{1};
};

// Runs `make` and turns a failed allocation into E_OUTOFMEMORY, as the platform answers.
template <class Make>
HResult Guarded(Make&& make) noexcept {
    try {
        return make();
    } catch (...) {
        return platform::CurrentExceptionHresult();
    }
}

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

}  // namespace vexal::standin

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_PLATFORM_STANDIN_STAND_IN_STATE_H
