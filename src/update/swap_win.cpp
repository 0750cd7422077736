#include "update/swap_win.h"

#include <vector>

#include "net/trust_win.h"
#include "update/swap_plan.h"
#include "win/files_win.h"
#include "win/owners_win.h"
#include "win/result_win.h"
#include "win/user_mutex_win.h"

namespace zendro {
namespace {

constexpr DWORD kCopyPieceBytes = 64 * 1024;
// A program that does not answer its health check in this time is taken for one that does not
// start. Generous: a scanner may hold a new program's first start for seconds.
constexpr DWORD kHealthCheckLimitMs = 15000;
constexpr DWORD kHealthCheckOutputBytes = 64 * 1024;

// The staged file goes whatever way the swap ends, unless it became the program.
class StagedFile {
  public:
    explicit StagedFile(const std::wstring& path) : path_(path) {}
    ~StagedFile() {
        if (made_) DeleteFileWhenFree(path_);
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    void Made() { made_ = true; }
    void BecameTheProgram() { made_ = false; }

  private:
    const std::wstring& path_;
    bool made_ = false;
};

bool Move(const Rename& rename) {
    return ::MoveFileExW(rename.from.c_str(), rename.to.c_str(),
                         rename.writeThrough ? MOVEFILE_WRITE_THROUGH : 0) != 0;
}

bool CopyOpenFile(HANDLE from, HANDLE to) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) return false;
    std::vector<char> piece(kCopyPieceBytes);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(from, piece.data(), kCopyPieceBytes, &read, nullptr)) return false;
        if (read == 0) return true;
        DWORD written = 0;
        if (!::WriteFile(to, piece.data(), read, &written, nullptr)) return false;
        if (written != read) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
    }
}

// Opened to be read back and renamed: others may open it only if they let it be renamed, so
// nobody can block the rename that puts it in place.
UniqueHandle OpenHeldForSwap(const std::wstring& path) {
    UniqueHandle file;
    RetryWhileBusy([&] {
        file.reset(::CreateFileW(path.c_str(), GENERIC_READ | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file);
    });
    return file;
}

// Everything the program wrote, once it has ended; never waits for more.
std::string ReadWhatArrived(HANDLE pipe) {
    std::string output;
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0 ||
            output.size() >= kHealthCheckOutputBytes) {
            return output;
        }
        std::string piece(available, '\0');
        DWORD read = 0;
        if (!::ReadFile(pipe, piece.data(), available, &read, nullptr) || read == 0) return output;
        output.append(piece, 0, read);
    }
}

// Runs `program` as a browser runs a host, with the browser's health check on its standard input,
// in a job that ends it (and whatever it started) when this run ends.
Result RunHealthCheck(const std::wstring& program) {
    const char* step = DescribeSwapStep(SwapStep::kHealthCheck);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle inputRead, inputWrite, outputRead, outputWrite;
    if (!::CreatePipe(inputRead.put(), inputWrite.put(), &inherit, 0) ||
        !::CreatePipe(outputRead.put(), outputWrite.put(), &inherit, kHealthCheckOutputBytes) ||
        !::SetHandleInformation(inputWrite.get(), HANDLE_FLAG_INHERIT, 0) ||
        !::SetHandleInformation(outputRead.get(), HANDLE_FLAG_INHERIT, 0)) {
        return FailedWithLastError(step);
    }
    const UniqueHandle nothing(::CreateFileW(L"NUL", GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                             OPEN_EXISTING, 0, nullptr));
    const std::string request = HealthCheckRequest();
    DWORD written = 0;
    // Far smaller than the pipe's buffer: written whole before the program starts.
    if (!::WriteFile(inputWrite.get(), request.data(), static_cast<DWORD>(request.size()), &written,
                     nullptr) ||
        written != request.size()) {
        return FailedWithLastError(step);
    }
    inputWrite.reset();

    const UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits);
    }
    const std::wstring path = WithoutExtendedPrefix(program);  // CreateProcessW refuses "\\?\"
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead.get();
    startup.hStdOutput = outputWrite.get();
    startup.hStdError = nothing.get();  // none when NUL cannot be opened
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &started)) {
        return FailedWithLastError(step + std::string(": starting it"));
    }
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    // Outside a job (one that forbids nesting) the time limit still ends it.
    if (job) ::AssignProcessToJobObject(job.get(), process.get());
    ::ResumeThread(thread.get());
    inputRead.reset();
    outputWrite.reset();

    if (::WaitForSingleObject(process.get(), kHealthCheckLimitMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), kHealthCheckLimitMs);
        return Result::Failed(
            step, "it gave no answer within " + std::to_string(kHealthCheckLimitMs / 1000) + " s");
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.get(), &exitCode);
    if (!IsHealthyReply(ReadWhatArrived(outputRead.get()))) {
        char code[16] = {};
        snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
        return Result::Failed(
            step, std::string("it did not answer \"1\" (it ended with exit code ") + code + ")");
    }
    return Result::Ok();
}

}  // namespace

Result StageAndSwap(const std::wstring& program, HANDLE verified) {
    const SwapPlan plan = PlanSwap(program);
    FileDigest wanted{};
    if (sodium_init() < 0 || !DigestOpenFile(verified, wanted)) {
        return FailedWithLastError("reading the unpacked program");
    }
    // Declared before the handles, so they are closed before it deletes the file.
    StagedFile staged(plan.staged);
    UniqueHandle writing;
    UniqueHandle held;
    for (const SwapStep step : kSwapSteps) {
        const char* what = DescribeSwapStep(step);
        switch (step) {
            case SwapStep::kCreateStaged:
                if (!DeleteFileWhenFree(plan.staged)) {
                    return FailedWithLastError("removing the staged program a stopped update left");
                }
                writing.reset(::CreateFileW(plan.staged.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
                if (!writing) return FailedWithLastError(what);
                staged.Made();
                break;
            case SwapStep::kWriteStaged:
                if (!CopyOpenFile(verified, writing.get())) return FailedWithLastError(what);
                break;
            case SwapStep::kFlushStaged:
                if (!::FlushFileBuffers(writing.get())) return FailedWithLastError(what);
                break;
            case SwapStep::kCloseStaged:
                if (!::CloseHandle(writing.release())) return FailedWithLastError(what);
                break;
            case SwapStep::kRecheckStaged: {
                held = OpenHeldForSwap(plan.staged);
                FileDigest found{};
                if (!held || !DigestOpenFile(held.get(), found)) return FailedWithLastError(what);
                if (found != wanted) {
                    return Result::Failed(what, "it differs from the program that was checked");
                }
                break;
            }
            case SwapStep::kHealthCheck:
                if (const Result healthy = RunHealthCheck(plan.staged); !healthy) return healthy;
                break;
            case SwapStep::kRemovePrevious:
                if (!DeleteFileWhenFree(plan.previous)) return FailedWithLastError(what);
                break;
            case SwapStep::kMoveAside:
                ClearReadOnly(program);
                // A running program cannot be overwritten, only renamed.
                if (!RetryWhileBusy([&] { return Move(plan.aside); })) {
                    return FailedWithLastError(what);
                }
                break;
            case SwapStep::kMoveIn:
                if (!Move(plan.in)) {
                    // The program's path is empty now: the previous program goes back before
                    // anything else, allocation included.
                    const DWORD inError = ::GetLastError();
                    const bool back = RetryWhileBusy([&] { return Move(plan.back); });
                    const DWORD backError = back ? ERROR_SUCCESS : ::GetLastError();
                    return Result::Failed(
                        what, WindowsErrorText(inError) +
                                  (back ? "; the previous program was moved back"
                                        : "; moving the previous program back failed too: " +
                                              WindowsErrorText(backError)));
                }
                staged.BecameTheProgram();
                break;
        }
    }
    return Result::Ok();
}

void RemoveLeftoverStagedProgram(const std::wstring& program) {
    const std::wstring staged = program + kStagedSuffix;
    if (::GetFileAttributesW(staged.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // A run that holds the turn may be staging it right now.
    const UserMutex turn(kSwapMutex, 0);
    if (turn.held()) DeleteFileWhenFree(staged);
}

}  // namespace zendro
