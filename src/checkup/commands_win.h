#pragma once

#include <string>

#include "checkup/diagnosis.h"
#include "checkup/registration.h"

namespace zendro {

// "--diagnose", "--register", "--unregister", "--repair" and "--check-up", matched exactly.
bool IsCheckUpCommand(const wchar_t* argument);

// "--all-users", which may follow one of them: --register and --unregister then write and remove
// the registration for every user of the machine (HKLM) instead of the user's own.
bool IsAllUsersArgument(const wchar_t* argument);

// Runs one of them and gives the exit code: 0 when everything holds afterwards, 1 otherwise.
// `handOffBrowser` is the display name of the browser a hand-off brings up.
int RunCheckUpCommand(const wchar_t* argument, bool allUsers, const std::wstring& handOffBrowser);

// The plan --repair would carry out for this executable now: for a copy installed for all users,
// the machine's registration and the user's stale keys that hide it.
Plan PlanRepairNow();

// Carries the repair's plan out and checks that nothing of it is left: its notes, a line per
// change, a problem for each failure. Each change to the user's own keys also goes to the log.
Findings RepairNow(bool allUsers = false);

}  // namespace zendro
