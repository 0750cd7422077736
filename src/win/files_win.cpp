/*
 * Windows file helpers for the updater: whole-file reads, deletes that wait out other programs,
 * copies, owner and contents queries, and a tree removal done through handles to the entries
 * themselves. RemoveFolderTree recurses through RemoveEntry, which opens each entry with
 * OpenEntryItself, lists folders with NamesIn and deletes with DeleteByHandle. Retrying a held
 * file goes through the header's RetryWhileBusy, so the error seen afterwards is that of the last
 * try.
 */
#include "win/files_win.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/module_path.h"

namespace zendro {

bool ReadWholeFile(const std::wstring& path, std::string& contents) {
    UniqueFile file(_wfopen(path.c_str(), L"rb"));
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    // ftell's -1 on failure and a size of 0 both fail this test, so an empty file is never read.
    if (size <= 0) return false;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
    std::string bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
    contents.swap(bytes);
    return true;
}

void ClearReadOnly(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A missing file, or one that is already writable, is left untouched. The set call's result is
    // not checked, so a failure shows only in the caller's later delete or rename.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
}

bool DeleteFileWhenFree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A missing file counts as deleted only on file-not-found. A missing parent folder gives
    // path-not-found here, and so false.
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;  // no file, and nothing to wait for
    // Cleared at each try: a program that holds the file may keep the attribute from changing.
    if (RetryWhileBusy([&] {
            ClearReadOnly(path);
            return ::DeleteFileW(path.c_str()) != 0;
        })) {
        return true;
    }
    const DWORD error = ::GetLastError();
    // After the retries, path-not-found also counts as gone, as well as file-not-found.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

UniqueHandle OpenEntryItself(const std::wstring& path) {
    // Backup semantics is needed to open a folder at all. Opening the reparse point makes a link
    // or junction open as itself, and DELETE access lets DeleteByHandle mark it.
    return UniqueHandle(::CreateFileW(
        path.c_str(),
        DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool CopyOpenFile(HANDLE source, const std::wstring& target) {
    std::vector<char> piece;
    try {
        piece.resize(1 << 16);
    } catch (const std::bad_alloc&) {
        return false;
    }
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(source, start, nullptr, FILE_BEGIN)) return false;
    bool copied = false;
    {
        // CREATE_NEW fails on an existing target. The early return below then skips the delete, so
        // a file already at target is never removed.
        const UniqueHandle copy(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!copy) return false;
        for (;;) {
            DWORD read = 0;
            if (!::ReadFile(source, piece.data(), static_cast<DWORD>(piece.size()), &read,
                            nullptr)) {
                break;
            }
            if (read == 0) {
                copied = true;
                break;
            }
            DWORD written = 0;
            if (!::WriteFile(copy.get(), piece.data(), read, &written, nullptr) ||
                written != read) {
                break;
            }
        }
    }
    if (!copied) {
        // The error is saved and restored around DeleteFileW, so the caller reads why the copy
        // failed rather than how the cleanup went.
        const DWORD error = ::GetLastError();
        ::DeleteFileW(target.c_str());
        ::SetLastError(error);
    }
    return copied;
}

std::wstring OwnerSid(HANDLE entry) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"";
    }
    // owner points into descriptor, which is freed only when the function returns, after the
    // conversion has used it.
    const UniqueLocalMemory descriptorMemory(descriptor);
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(owner, &text)) return L"";
    const UniqueLocalMemory textMemory(text);
    return text;
}

bool IsPlainFolder(HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION info{};
    // True only when SweepStepFor, given the directory and reparse bits, chooses kEmptyThenRemove.
    // RemoveEntry uses the same test before listing a folder. A failed query gives false.
    return ::GetFileInformationByHandle(entry, &info) &&
           SweepStepFor(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY,
                        info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ==
               SweepStep::kEmptyThenRemove;
}

namespace {

// Marks the entry behind the handle for deletion when its last handle closes; a read-only one
// loses that attribute first, which would refuse it.
bool DeleteByHandle(HANDLE entry, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        basic.FileAttributes = (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        // In FILE_BASIC_INFO an attribute value of 0 means no change. A file whose only attribute
        // was read-only is therefore set to normal instead.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// The names in the opened folder, read through its handle.
std::vector<std::wstring> NamesIn(HANDLE folder) {
    std::vector<std::wstring> names;
    std::vector<ULONGLONG> buffer(8192);  // 64 KiB, aligned for the records
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
    // The first call restarts the listing at the folder's start, and later calls continue it. The
    // loop ends when a call fails, which includes running out of entries.
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
         ::GetFileInformationByHandleEx(folder, kind, buffer.data(), bytes);
         kind = FileIdBothDirectoryInfo) {
        const auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            // FileNameLength counts bytes, and the name has no terminator, so the length alone
            // marks its end.
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(name);
            if (info->NextEntryOffset == 0) break;
            record += info->NextEntryOffset;
        }
    }
    return names;
}

// Each entry is opened itself and judged by what the handle shows. A folder stays open, without
// delete sharing, while what it holds is removed by paths through it: it cannot be renamed or
// swapped for a junction meanwhile, so those paths lead only inside it.
bool RemoveEntry(const std::wstring& path, bool waitForBusy) {
    const auto attempt = [waitForBusy](auto&& operation) {
        return waitForBusy ? RetryWhileBusy(operation) : operation();
    };
    UniqueHandle entry;
    // An entry that cannot be opened because it is already gone counts as removed. Any other
    // failure gives false, including a held entry that was not waited for.
    if (!attempt([&] { return static_cast<bool>(entry = OpenEntryItself(path)); })) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(entry.get(), &info)) return false;
    const DWORD attributes = info.dwFileAttributes;
    if (SweepStepFor(attributes & FILE_ATTRIBUTE_DIRECTORY,
                     attributes & FILE_ATTRIBUTE_REPARSE_POINT) == SweepStep::kEmptyThenRemove) {
        // The children's results are not checked. A child left behind keeps the folder non-empty,
        // and marking a non-empty folder for deletion fails, so the failure shows in this entry's
        // result.
        for (const std::wstring& name : NamesIn(entry.get())) {
            RemoveEntry(path + L"\\" + name, waitForBusy);
        }
    }
    // The mark takes effect once entry's handle closes on return. Each child's handle from the
    // calls above is already closed by then.
    return attempt([&] { return DeleteByHandle(entry.get(), attributes); });
}

}  // namespace

bool RemoveFolderTree(const std::wstring& folder, bool waitForBusy) {
    return RemoveEntry(folder, waitForBusy);
}

bool GetHostExecutablePath(std::wstring& path) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&GetHostExecutablePath), &module)) {
        return false;
    }
    wchar_t buffer[kModulePathUnits] = {};
    const DWORD length =
        ::GetModuleFileNameW(module, buffer, static_cast<DWORD>(kModulePathUnits - 1));
    if (!IsWholeModulePath(length)) return false;
    path.assign(buffer, length);
    return true;
}

bool SameFileContents(const std::wstring& first, const std::wstring& second) {
    const auto open = [](const std::wstring& path) {
        return UniqueHandle(::CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    };
    const UniqueHandle a = open(first);
    const UniqueHandle b = open(second);
    LARGE_INTEGER sizeA{}, sizeB{};
    if (!a || !b || !::GetFileSizeEx(a.get(), &sizeA) || !::GetFileSizeEx(b.get(), &sizeB) ||
        sizeA.QuadPart != sizeB.QuadPart) {
        return false;
    }
    std::vector<char> pieceA(64 * 1024), pieceB(64 * 1024);
    for (;;) {
        DWORD readA = 0, readB = 0;
        if (!::ReadFile(a.get(), pieceA.data(), static_cast<DWORD>(pieceA.size()), &readA,
                        nullptr) ||
            !::ReadFile(b.get(), pieceB.data(), static_cast<DWORD>(pieceB.size()), &readB,
                        nullptr) ||
            readA != readB || std::memcmp(pieceA.data(), pieceB.data(), readA) != 0) {
            return false;
        }
        // Both reads return 0 together at the end: two 100 KiB files read as 64 KiB, then 36 KiB,
        // then 0.
        if (readA == 0) return true;
    }
}

UniqueHandle OpenHeldForReading(const std::wstring& path) {
    UniqueHandle file;
    RetryWhileBusy([&] {
        // Sharing only read access refuses others the right to write, rename or delete the file.
        // An open refused while another program holds the file is retried, and on final failure
        // the returned handle is empty.
        file.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file);
    });
    return file;
}

}  // namespace zendro
