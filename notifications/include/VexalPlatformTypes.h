// The types that cross the library's boundary besides Qt's: the error raised for a failed
// platform call and the user-input map. Chosen here and nowhere else: on Windows the projection's
// own types, elsewhere the library's portable ones, which a host uses in the same way.
#ifndef VEXAL_PLATFORM_TYPES_H
#define VEXAL_PLATFORM_TYPES_H

#if defined(_WIN32)

#  include <winrt/Windows.Foundation.Collections.h>

namespace vexal {

// A platform call failed; code() gives the HRESULT. Not a std::exception.
using HresultError = winrt::hresult_error;
using StringMap = winrt::Windows::Foundation::Collections::StringMap;

}  // namespace vexal

#else

#  include <cstdint>
#  include <cwchar>
#  include <map>
#  include <memory>
#  include <string>

namespace vexal {

// A platform call failed with code(), an HRESULT. Like the Windows type it does not derive from
// std::exception, so a host catches it by this name on every platform. Header-only, so a host
// needs no symbols beyond the two exports to use it.
class HresultError {
   public:
    explicit HresultError(std::int32_t code) noexcept : m_Code(code) {}
    std::int32_t code() const noexcept { return m_Code; }
    // A short text naming the code; Windows gives the system's message for it instead.
    std::wstring message() const {
        wchar_t text[48];
        std::swprintf(text, sizeof text / sizeof text[0], L"platform call failed: HRESULT 0x%08X",
                      static_cast<unsigned>(m_Code));
        return text;
    }

   private:
    std::int32_t m_Code;
};

// A map of input ids to input values with the reference semantics of a runtime object: copies
// share one map, a default-constructed map is a new empty one, `nullptr` makes a null map.
class StringMap {
   public:
    StringMap() : m_Entries(std::make_shared<Entries>()) {}
    StringMap(std::nullptr_t) noexcept {}

    explicit operator bool() const noexcept { return m_Entries != nullptr; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(Get().size()); }
    bool HasKey(const std::wstring& key) const { return Get().count(key) != 0; }
    // Raises HresultError(E_BOUNDS) for a missing key, as the runtime map does.
    std::wstring Lookup(const std::wstring& key) const {
        auto found = Get().find(key);
        if (found == Get().end()) throw HresultError(static_cast<std::int32_t>(0x8000000B));
        return found->second;
    }
    // True when the key was there and its value was replaced.
    bool Insert(const std::wstring& key, const std::wstring& value) {
        auto [where, added] = Get().insert_or_assign(key, value);
        static_cast<void>(where);
        return !added;
    }
    void Clear() { Get().clear(); }
    // Whether both name the same map object.
    friend bool operator==(const StringMap& a, const StringMap& b) noexcept { return a.m_Entries == b.m_Entries; }
    friend bool operator!=(const StringMap& a, const StringMap& b) noexcept { return !(a == b); }

   private:
    using Entries = std::map<std::wstring, std::wstring>;
    // A call on a null map fails with E_POINTER instead of crashing.
    Entries& Get() const {
        if (!m_Entries) throw HresultError(static_cast<std::int32_t>(0x80004003));
        return *m_Entries;
    }
    std::shared_ptr<Entries> m_Entries;
};

}  // namespace vexal

#endif

#endif  // VEXAL_PLATFORM_TYPES_H
