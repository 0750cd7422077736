#include "update/install_scope_win.h"

#include <windows.h>
#include <shlobj.h>

#include "win/owners_win.h"
#include "win/registry_win.h"

namespace zendro {
namespace {

std::wstring ShellFolder(int csidl) {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return L"";
    return folder;
}

}  // namespace

MachinePlaces ReadMachinePlaces() {
    MachinePlaces places;
    for (const int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        if (std::wstring folder = ShellFolder(csidl); !folder.empty()) {
            places.programFiles.push_back(std::move(folder));
        }
    }
    // The setup writes HKLM through the 64-bit view, where a 64-bit program reads by default;
    // asked explicitly all the same.
    UniqueKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                        key.put()) == ERROR_SUCCESS) {
        ReadRegistryText(key.get(), L"InstallLocation", places.machineInstallLocation);
    }
    return places;
}

InstallScope ReadInstallScope(const std::wstring& executablePath) {
    return JudgeInstallScope(executablePath, ReadMachinePlaces());
}

}  // namespace zendro
