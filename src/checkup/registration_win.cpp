/*
 * Reads one scope's browser keys, the manifests they name and this executable's own manifests into
 * a RegistrationState, and applies a Plan's changes to that scope's hive. Keys below HKLM are
 * opened in its 64-bit view. ReadRegistrationState fills state.browsers in RegisteredBrowsers()
 * order, as the planners expect. CarryOut applies the changes one by one through Apply and records
 * one finding for each.
 */
#include "checkup/registration_win.h"

#include <windows.h>

#include "desktop/association_win.h"
#include "win/files_win.h"
#include "win/owners_win.h"
#include "win/registry_win.h"
#include "win/result_win.h"
#include "win/text_win.h"

namespace zendro {
namespace {

HKEY Hive(RegistrationScope scope) {
    return scope == RegistrationScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The machine's keys in its 64-bit view, whatever the program's own: the setup and 64-bit
// browsers meet there. (HKCU has one view.)
REGSAM View(HKEY hive) { return hive == HKEY_LOCAL_MACHINE ? KEY_WOW64_64KEY : 0; }

// Relative paths are refused, so a key naming a relative manifest looks missing or unreadable to
// the planners.
std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (!IsAbsoluteWindowsPath(path) || !ReadWholeFile(ToWide(path), bytes)) return std::nullopt;
    return bytes;
}

// Clears the read-only attribute first so CREATE_ALWAYS can replace an existing manifest, which is
// opened unshared and truncated. A short write or a failed flush counts as failure. Success
// therefore means every byte was flushed before a later change sets a key to name the file.
Result WriteManifest(const std::string& path, const std::string& bytes) {
    const std::wstring wide = ToWide(path);
    ClearReadOnly(wide);
    const UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FailedWithLastError("cannot write the manifest " + path);
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written != bytes.size() || !::FlushFileBuffers(file.get())) {
        return FailedWithLastError("cannot write the manifest " + path);
    }
    return Result::Ok();
}

// RegCreateKeyExW also creates missing parent keys. The default (unnamed) value is then set as
// REG_SZ, with a size in bytes that counts the terminating null. A failure from either call ends
// up in status.
Result SetKey(HKEY hive, const std::string& keyPath, const std::string& manifest) {
    HKEY opened = nullptr;
    LONG status =
        ::RegCreateKeyExW(hive, ToWide(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE | View(hive), nullptr, &opened, nullptr);
    const UniqueKey key(opened);
    if (status == ERROR_SUCCESS) {
        const std::wstring text = ToWide(manifest);
        status = ::RegSetValueExW(key.get(), nullptr, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    if (status == ERROR_SUCCESS) return Result::Ok();
    return Result::Failed("cannot write " + keyPath, WindowsErrorText(status));
}

// Parents that the host's key leaves empty (no subkey, no value) go too, as far as "Software".
void DeleteEmptyParents(HKEY hive, std::wstring keyPath) {
    // For "Software\Google\Chrome\NativeMessagingHosts\x" it tries NativeMessagingHosts, then
    // Chrome, then Google, and stops at "Software". The walk ends at the first parent that cannot
    // be opened, still holds a subkey or value, or fails to delete.
    for (size_t slash = keyPath.rfind(L'\\'); slash != std::wstring::npos;
         slash = keyPath.rfind(L'\\')) {
        keyPath.resize(slash);
        if (keyPath.find(L'\\') == std::wstring::npos) return;  // "Software" itself stays
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(hive, keyPath.c_str(), 0, KEY_READ | View(hive), &opened) !=
            ERROR_SUCCESS) {
            return;
        }
        const UniqueKey key(opened);
        DWORD subkeys = 0;
        DWORD values = 0;
        if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            subkeys != 0 || values != 0) {
            return;
        }
        if (DeleteKeyTree(hive, keyPath.c_str()) != ERROR_SUCCESS) return;
    }
}

// A key that is already gone counts as removed, and its parents are still tidied.
Result DeleteKey(HKEY hive, const std::string& keyPath) {
    const std::wstring wide = ToWide(keyPath);
    const LONG status = DeleteKeyTree(hive, wide.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return Result::Failed("cannot remove " + keyPath, WindowsErrorText(status));
    }
    DeleteEmptyParents(hive, wide);
    return Result::Ok();
}

Result Apply(const Change& change, HKEY hive) {
    switch (change.kind) {
        case Change::Kind::kWriteManifest:
            return WriteManifest(change.target, change.data);
        case Change::Kind::kDeleteManifest:
            return DeleteFileWhenFree(ToWide(change.target))
                       ? Result::Ok()
                       : FailedWithLastError("cannot remove the manifest " + change.target);
        case Change::Kind::kSetKey:
            return SetKey(hive, change.target, change.data);
        case Change::Kind::kDeleteKey:
            return DeleteKey(hive, change.target);
    }
    // Reached only for a kind value outside the enumerators.
    return Result::Failed("unknown change", "");
}

}  // namespace

// For each browser it reads the key's default value, then the manifest's bytes only if a value was
// read. Only if the bytes were read does it check whether the program the manifest names exists,
// as any file or folder at that path. A failed step leaves the later fields empty or false.
RegistrationState ReadRegistrationState(const std::wstring& exePath, RegistrationScope scope) {
    RegistrationState state;
    state.exePath = ToNarrow(exePath);
    const HostDefinition& host = ThisHost();
    for (const BrowserKey& browser : RegisteredBrowsers()) {
        BrowserState found;
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(Hive(scope), ToWide(HostKeyPath(browser, host.name)).c_str(), 0,
                            KEY_QUERY_VALUE | View(Hive(scope)), &opened) == ERROR_SUCCESS) {
            const UniqueKey key(opened);
            std::wstring text;
            if (ReadRegistryText(key.get(), nullptr, text)) found.registered = ToNarrow(text);
        }
        if (found.registered) found.manifestBytes = ReadFileBytes(*found.registered);
        if (found.manifestBytes) {
            const auto program = ManifestProgram(*found.manifestBytes, *found.registered);
            found.namedProgramExists = program && ::GetFileAttributesW(ToWide(*program).c_str()) !=
                                                      INVALID_FILE_ATTRIBUTES;
        }
        state.browsers.push_back(std::move(found));
    }
    for (const bool mozilla : {false, true}) {
        state.ownManifests[mozilla] =
            ReadFileBytes(ManifestPathBeside(state.exePath, host.name, mozilla));
    }
    return state;
}

// Nothing is undone on failure; the changes after a failed one still run.
Findings CarryOut(const Plan& plan, RegistrationScope scope) {
    Findings done;
    for (const Change& change : plan.changes) {
        const Result result = Apply(change, Hive(scope));
        if (result) {
            done.push_back({Severity::kOk, change.text});
        } else if (scope == RegistrationScope::kMachine) {
            // Windows lets only administrators change what every user has.
            done.push_back({Severity::kProblem,
                            result.Describe() + " (the registration for all users: run it as an "
                                                "administrator)"});
        } else {
            done.push_back({Severity::kProblem, result.Describe()});
        }
    }
    return done;
}

}  // namespace zendro
