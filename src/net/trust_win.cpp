/*
 * Checks a download against a detached signature made by a key built into the executable, and
 * refuses a signature older than the newest one this user accepted before for the same file name.
 * PrepareDownloadCheckFor loads the keys and fetches, parses and checks the signature, filling a
 * DownloadCheck before the file is downloaded. IsFileTrusted then hashes the open file and
 * verifies it with that same check. Only a pass calls RememberSignatureTime. AcceptedSignatureTime
 * and RememberSignatureTime share one registry key with one REG_QWORD value per file name, and the
 * write happens under a user-wide mutex.
 */
#include "net/trust_win.h"

#include <vector>

#include "net/http.h"
#include "win/owners_win.h"
#include "win/text_win.h"
#include "win/user_mutex_win.h"

namespace zendro {
namespace {

constexpr wchar_t kTrustedKeysResource[] = L"TRUSTEDKEYS";
// Each read asks for 65536 bytes, so a 150000-byte file takes three reads with data and a fourth
// that returns 0.
constexpr DWORD kReadPieceBytes = 64 * 1024;
// Hosts that accept signatures at the same moment take turns at moving the times up, so that
// none moves one down again.
constexpr wchar_t kAcceptedSignaturesMutex[] = L"AcceptedSignatures";
constexpr DWORD kAcceptedSignaturesWaitMs = 2000;

// The machine's clock in seconds since 1970.
uint64_t SecondsSince1970() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100-nanosecond ticks since 1601 in two 32-bit halves, joined here into one
    // 64-bit count.
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr uint64_t kSecondsFrom1601To1970 = 11644473600;
    const uint64_t seconds = ticks / kTicksPerSecond;
    // A clock at or before 1970 gives 0. For example, 116444736000000000 ticks are exactly
    // 11644473600 seconds, which is not greater, so the result is 0.
    return seconds > kSecondsFrom1601To1970 ? seconds - kSecondsFrom1601To1970 : 0;
}

}  // namespace

TrustedKeys LoadTrustedKeys() {
    // A null module handle searches the running executable's own resources.
    const HRSRC found = ::FindResourceW(nullptr, kTrustedKeysResource, RT_RCDATA);
    if (found == nullptr) return {};
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(nullptr, found);
    // Only a resource that exists but cannot be locked refuses everything. A zero-size resource
    // goes on to parsing as an empty view.
    if (data == nullptr && size != 0) return {TrustedKeys::Mode::kRefuseAll, {}};
    return ParseTrustedKeys(std::string_view(static_cast<const char*>(data), size));
}

bool DigestOpenFile(HANDLE file, FileDigest& digest) {
    LARGE_INTEGER start{};
    // Rewinds first, because the caller may already have read or written through this handle, and
    // hashing from the current position would skip bytes.
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    std::vector<unsigned char> piece(kReadPieceBytes);
    FileHasher hasher;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, piece.data(), kReadPieceBytes, &read, nullptr)) return false;
        // A zero-byte read marks the end of the file. A failed read returns false and leaves
        // `digest` untouched.
        if (read == 0) break;
        hasher.Update(piece.data(), read);
    }
    digest = hasher.Finish();
    return true;
}

Result PrepareDownloadCheckFor(const std::string& step, const std::string& url,
                               DownloadCheck& check) {
    // The keys are read from the resource again on every call and stored in `check`, which
    // IsFileTrusted uses later.
    check.keys = LoadTrustedKeys();
    // Without keys nothing else in `check` is filled in and nothing is fetched.
    if (check.keys.mode == TrustedKeys::Mode::kUnverified) return Result::Ok();
    if (check.keys.mode == TrustedKeys::Mode::kRefuseAll) {
        return Result::Failed(step, "this build's trusted keys cannot be read");
    }
    // sodium_init returns -1 on failure, and 0 or 1 when the library is usable.
    if (sodium_init() < 0) return Result::Failed(step, "the signature library did not start");
    // A URL whose file cannot be named can have no signature that names it.
    check.fileName = SignedFileName(url);
    if (check.fileName.empty()) {
        return Result::Failed(step, "the URL " + UrlForLog(url) + " names no file to sign");
    }
    std::string text;
    const Result fetched = HttpGetToString(url + kSignatureSuffix, text, kMaxSignatureFileBytes);
    if (!fetched) return Result::Failed(step, "its signature: " + fetched.Describe());
    if (!ParseSignatureFile(text, check.signature)) {
        return Result::Failed(
            step, "the signature at " + UrlForLog(url + kSignatureSuffix) + " is malformed");
    }
    // Null when none of the loaded keys matches the signature.
    const PublicKey* signer = FindSigner(check.keys, check.signature);
    if (signer == nullptr) {
        return Result::Failed(step, "signature by a key this build does not trust");
    }
    // All that can be checked without the file is checked before it is asked for.
    if (!VerifyTrustedComment(*signer, check.signature, check.fileName)) {
        return Result::Failed(step,
                              "its signature's trusted comment is not genuine or does not "
                              "name the file " +
                                  check.fileName);
    }
    // Taken from the trusted comment just verified, so the time is covered by the signature.
    check.timestamp = SignatureTimestamp(check.signature.trustedComment);
    // The stored time is only read here. It moves up only after IsFileTrusted accepts the file.
    if (const std::optional<uint64_t> accepted = AcceptedSignatureTime(check.fileName);
        IsRollback(accepted, check.timestamp)) {
        return Result::Failed(step, "its signature, made " +
                                        DescribeSignatureTime(check.timestamp) +
                                        ", is older than the one accepted before, made " +
                                        DescribeSignatureTime(*accepted));
    }
    return Result::Ok();
}

bool PrepareDownloadCheck(const std::string& url, DownloadCheck& check) {
    // The step name is empty and the reason is dropped, so only success or failure is kept.
    return PrepareDownloadCheckFor("", url, check).ok();
}

bool IsFileTrusted(const DownloadCheck& check, HANDLE file) {
    if (check.keys.mode == TrustedKeys::Mode::kUnverified) return true;
    // kRefuseAll and any other mode that is not kVerify never pass.
    if (check.keys.mode != TrustedKeys::Mode::kVerify) return false;
    // The signer is looked up again from the keys and signature stored in `check`.
    const PublicKey* signer = FindSigner(check.keys, check.signature);
    FileDigest digest;
    // Short-circuit order: with no signer the file is not read, and a failed hash skips
    // verification.
    if (signer == nullptr || !DigestOpenFile(file, digest) ||
        !VerifySignature(*signer, check.signature, digest, check.fileName)) {
        return false;
    }
    // The file still passes when the time cannot be stored, because the result is not checked.
    RememberSignatureTime(check.fileName, check.timestamp);
    return true;
}

std::optional<uint64_t> AcceptedSignatureTime(const std::string& fileName) {
    UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kAcceptedSignaturesKey, 0, KEY_QUERY_VALUE, key.put()) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    ULONGLONG value = 0;
    DWORD type = REG_NONE;
    // `size` is in and out. A value of another type or length, such as a 4-byte REG_DWORD, counts
    // as unknown.
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key.get(), ToWide(fileName).c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_QWORD || size != sizeof value) {
        return std::nullopt;
    }
    // Also one that an earlier version stored far ahead of the clock.
    return BoundedSignatureTime(value, SecondsSince1970());
}

bool RememberSignatureTime(const std::string& fileName, uint64_t timestamp) {
    // Held across the read, compare and write, so two hosts cannot each read the old time and then
    // write out of order.
    const UserMutex turn(kAcceptedSignaturesMutex, kAcceptedSignaturesWaitMs);
    // Bounded before the comparison, so a timestamp far ahead of the clock is stored only as far
    // as the bound allows.
    timestamp = BoundedSignatureTime(timestamp, SecondsSince1970());
    const std::optional<uint64_t> accepted = AcceptedSignatureTime(fileName);
    // An equal or newer stored time is kept and counts as success, which is why the stored time
    // never moves down.
    if (accepted && *accepted >= timestamp) return true;
    UniqueKey key;
    // Creates the key when it does not exist yet, opened for writing values only.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kAcceptedSignaturesKey, 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Copied into an 8-byte ULONGLONG to match REG_QWORD.
    const ULONGLONG value = timestamp;
    return ::RegSetValueExW(key.get(), ToWide(fileName).c_str(), 0, REG_QWORD,
                            reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

}  // namespace zendro
