#pragma once

#include <string>

#include "checkup/diagnosis.h"
#include "checkup/registration.h"

namespace zendro {

// "--diagnose", "--register", "--unregister", "--repair" and "--check-up", matched exactly.
bool IsCheckUpCommand(const wchar_t* argument);

// Runs one of them and gives the exit code: 0 when everything holds afterwards, 1 otherwise.
// `handOffBrowser` is the display name of the browser a hand-off brings up.
int RunCheckUpCommand(const wchar_t* argument, const std::wstring& handOffBrowser);

// The plan --repair would carry out for this executable now.
Plan PlanRepairNow();

// Carries the repair's plan out and checks that nothing of it is left: its notes, a line per
// change, a problem for each failure. Each change also goes to the log.
Findings RepairNow();

}  // namespace zendro
