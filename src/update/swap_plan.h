#pragma once

// How a new program takes the installed one's place so that a whole program stays at its path at
// every instant a process can be stopped, and how the new one proves it starts. Portable
// decisions; the Windows runner (self_update_win.cpp) carries them out step by step.

#include <string>
#include <string_view>

namespace zendro {

// What the runner does, in this order. The staged copy is written, flushed and closed before it
// is read back and run: NTFS journals a rename but not file data, so after a power cut a renamed
// file whose data was never flushed can hold zeros.
enum class SwapStep {
    kCreateStaged,    // beside the installed program, under a name of the host's own
    kWriteStaged,     // the verified program's bytes
    kFlushStaged,     // FlushFileBuffers
    kCloseStaged,     // a failed close is a failed write
    kRecheckStaged,   // read back, held against change: its digest equals what was verified
    kHealthCheck,     // the staged program answers the browser's health check
    kRemovePrevious,  // the ".old" of an earlier update
    kMoveAside,       // the running program to ".old"
    kMoveIn,          // the staged program to the program's name
};
inline constexpr SwapStep kSwapSteps[] = {
    SwapStep::kCreateStaged,   SwapStep::kWriteStaged,   SwapStep::kFlushStaged,
    SwapStep::kCloseStaged,    SwapStep::kRecheckStaged, SwapStep::kHealthCheck,
    SwapStep::kRemovePrevious, SwapStep::kMoveAside,     SwapStep::kMoveIn,
};

// The step in the log's words.
const char* DescribeSwapStep(SwapStep step);

// One rename. With `writeThrough` it returns only once it is on disk (MOVEFILE_WRITE_THROUGH).
struct Rename {
    std::wstring from;
    std::wstring to;
    bool writeThrough = true;
};

// Every path of a swap, made before the first rename so that undoing it needs no allocation.
// Staging in the program's own folder keeps both renames on one volume: renames of metadata,
// never a copy between drives.
struct SwapPlan {
    std::wstring staged;    // <program> + kStagedSuffix
    std::wstring previous;  // <program> + ".old"
    Rename aside;           // program -> previous
    Rename in;              // staged -> program
    Rename back;            // previous -> program, at once when `in` fails
};

// A staged program's name is the program's own with this added: no program extension, so
// neither the shell nor a browser takes it for a program, and a later update removes one that
// a stopped run left.
inline constexpr wchar_t kStagedSuffix[] = L".staged";
inline constexpr wchar_t kPreviousSuffix[] = L".old";

SwapPlan PlanSwap(const std::wstring& program);

// The health check a browser sends a host: one native messaging frame.
std::string HealthCheckRequest();

// Whether a program's whole standard output is the one reply a healthy host gives it: a single
// frame holding {"text":"1"}.
bool IsHealthyReply(std::string_view output);

// Whether an update manifest holds markup that only a document type brings: "<!" other than a
// comment or a CDATA section ("<!DOCTYPE", "<!ENTITY", ...). Entities can expand until memory
// runs out, and external ones make the parser fetch other addresses; a manifest needs neither,
// and MSXML's own settings differ between Windows and Wine, so such a text is refused before any
// parser sees it.
bool DeclaresDocumentType(std::string_view manifest);

}  // namespace zendro
