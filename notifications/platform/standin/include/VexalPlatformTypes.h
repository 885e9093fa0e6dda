// Platform types that cross the library's boundary, stand-in side: the error raised for a failed
// platform call and the user-input map. Header-only, so a host needs no symbols beyond the two
// exports to use them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace vexal {

// A platform call failed with `code()`, an HRESULT. Running out of memory is std::bad_alloc.
class HresultError : public std::exception {
 public:
  explicit HresultError(std::int32_t code) noexcept : m_Code(code) {
    std::snprintf(m_Text, sizeof m_Text, "platform call failed: HRESULT 0x%08X",
                  static_cast<unsigned>(code));
  }
  std::int32_t code() const noexcept { return m_Code; }
  const char* what() const noexcept override { return m_Text; }

 private:
  std::int32_t m_Code;
  char m_Text[48];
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
  friend bool operator==(const StringMap& a, const StringMap& b) noexcept {
    return a.m_Entries == b.m_Entries;
  }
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
