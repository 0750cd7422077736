#pragma once

// Whether this copy of the host was installed for one user or for every user of the machine. A
// copy for all users lives where only an administrator may write, and an administrator updates it
// with the setup: the user's update must leave its program alone.

#include <string>
#include <vector>

namespace zendro {

enum class InstallScope { kCurrentUser, kAllUsers };

// The setup's uninstall entry (the key below HKCU or HKLM\SOFTWARE, 64-bit view).
inline constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZendroWebHost";

// What the machine says about places only an administrator writes.
struct MachinePlaces {
    std::vector<std::wstring> programFiles;  // the machine's program folders (64-bit and x86)
    std::wstring machineInstallLocation;     // HKLM's uninstall entry's InstallLocation, or ""
};

// True when `path` is `folder` or lies below it. Windows' way with paths: letters compare
// without case, "/" is "\", trailing separators do not count; an empty folder holds nothing.
bool IsInFolder(const std::wstring& path, const std::wstring& folder);

// All users when the executable's folder is the one the all-users setup recorded in HKLM, or lies
// in the machine's program folders. Both are written only with administrator rights, so a user
// cannot make a copy of their own look like the machine's, and the signal does not depend on
// whether this run happens to be allowed to write there (an elevated browser or a machine without
// UAC could, Wine always can).
InstallScope JudgeInstallScope(const std::wstring& executablePath, const MachinePlaces& places);

// The log's line when an update asked of a copy for all users steps aside.
inline constexpr char kAllUsersUpdateLine[] =
    "installed for all users: an administrator updates this copy with the setup, so nothing was "
    "downloaded";

}  // namespace zendro
