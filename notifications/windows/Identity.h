// Package identity, the application id, and the registration of the identity and the activator
// for the current user.
#ifndef VEXAL_NOTIFICATIONS_WINDOWS_IDENTITY_H
#define VEXAL_NOTIFICATIONS_WINDOWS_IDENTITY_H

#include <string>

struct IUnknown;

namespace vexal::windows {

// Makes the activator's class object, as IUnknown with one reference for the caller.
using ClassObjectMaker = IUnknown* (*)();

// Whether the process runs with package identity. Asked of the platform once per library load.
bool HasPackageIdentity();

// The registration guard: throws the text "Must call Register first." (a const char*) when the
// process has no package identity and no application id was registered yet.
void RequireRegistration();

// Without package identity: stores the application id, registers the object `makeClassObject`
// makes as the activator's class object and writes the registry values. With package identity:
// nothing. Failed registry writes are ignored; a class id that does not parse raises the
// HRESULT error.
void Register(const std::wstring& applicationId, const std::wstring& displayName, ClassObjectMaker makeClassObject);

// Registers the activator for ApplicationId; returns its class id text (36 characters). The
// first class object that COM accepts pins this library in memory.
std::wstring RegisterActivator(ClassObjectMaker makeClassObject);

// The 36-character class id text for an application id: its FNV-1a 64 hash over UTF-16LE bytes,
// in decimal, laid into 8-4-4-4-12 and filled up with 0. Any length of id gives a valid text.
std::wstring DeriveActivatorClsid(const std::wstring& applicationId);

// Full path of the executable, however long; empty when the platform cannot tell.
std::wstring GetExecutablePath();

// One REG_SZ value under HKEY_CURRENT_USER; an empty name is the key's default value. The
// outcome is not examined.
void WriteRegistryString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& data);

}  // namespace vexal::windows

#endif  // VEXAL_NOTIFICATIONS_WINDOWS_IDENTITY_H
