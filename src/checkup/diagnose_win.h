#pragma once

#include <string>

#include "checkup/diagnosis.h"

namespace zendro {

// Warnings for the icon and the application manifest that this executable lacks; nothing when it
// has both.
void CheckOwnResources(Findings& found);

// Binds the DLLs the checks call; false, with a problem for each that cannot be, when any fails.
// From here on a DLL that still fails at its first call ends the run with a problem line.
bool BindCheckUpLibraries(Findings& found);

// The check-up: reads the set-up without changing anything and without a request beyond
// 127.0.0.1. `handOffBrowser` is the display name of the browser a hand-off brings up.
Findings CheckUp(const std::wstring& handOffBrowser);

// To the standard output the program was given (a file, a pipe, a console); a GUI program started
// from a console without redirection has none, and writes to that console instead.
void WriteReport(const std::string& report);

// "--diagnose": the check-up, one finding per line, and the exit code: 1 when there is a problem.
int RunDiagnosis(const std::wstring& handOffBrowser);

}  // namespace zendro
