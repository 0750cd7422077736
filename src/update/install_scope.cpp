#include "update/install_scope.h"

namespace zendro {
namespace {

// Folded for comparison: ASCII letters upper-cased (Windows' own folding covers more, but the
// folders compared here come from the same setup and shell as the path), "/" as "\", and no
// trailing separators.
std::wstring Folded(const std::wstring& path) {
    std::wstring folded;
    folded.reserve(path.size());
    for (wchar_t unit : path) {
        if (unit >= L'a' && unit <= L'z') unit = static_cast<wchar_t>(unit - L'a' + L'A');
        if (unit == L'/') unit = L'\\';
        folded.push_back(unit);
    }
    while (!folded.empty() && folded.back() == L'\\') folded.pop_back();
    return folded;
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

}  // namespace

bool IsInFolder(const std::wstring& path, const std::wstring& folder) {
    const std::wstring base = Folded(folder);
    if (base.empty()) return false;
    const std::wstring inner = Folded(path);
    if (inner.compare(0, base.size(), base) != 0) return false;
    return inner.size() == base.size() || inner[base.size()] == L'\\';
}

InstallScope JudgeInstallScope(const std::wstring& executablePath, const MachinePlaces& places) {
    const std::wstring folder = FolderOf(executablePath);
    if (folder.empty()) return InstallScope::kCurrentUser;
    if (!places.machineInstallLocation.empty() &&
        Folded(folder) == Folded(places.machineInstallLocation)) {
        return InstallScope::kAllUsers;
    }
    for (const std::wstring& programs : places.programFiles) {
        if (IsInFolder(folder, programs)) return InstallScope::kAllUsers;
    }
    return InstallScope::kCurrentUser;
}

}  // namespace zendro
