#pragma once

#include <windows.h>

#include <string>

#include "base/result.h"

namespace zendro {

// Hosts of this user take turns at staging and swapping the program.
inline constexpr wchar_t kSwapMutex[] = L"UpdateSwap";
inline constexpr DWORD kSwapWaitMs = 60000;

// Puts the program that the open file `verified` holds in place of `program`, following
// kSwapSteps: staged beside it and flushed, read back and compared, started with the browser's
// health check, then two write-through renames, the running program to ".old" and the staged one
// to the program's name. When the second rename fails the first is undone before anything else.
// Any failure leaves the installed program as it was and no staged file. The caller holds the
// swap mutex.
Result StageAndSwap(const std::wstring& program, HANDLE verified);

// Removes the staged program that a stopped run left beside `program`, when no other run is
// staging or swapping at the moment. Costs one attribute query when there is none.
void RemoveLeftoverStagedProgram(const std::wstring& program);

}  // namespace zendro
