#include "checkup/commands_win.h"

#include <windows.h>

#include <cwchar>

#include "checkup/checkup_window_win.h"
#include "checkup/diagnose_win.h"
#include "checkup/registration_win.h"
#include "update/install_scope_win.h"
#include "win/files_win.h"
#include "win/late_binding_win.h"
#include "win/log_win.h"

namespace zendro {
namespace {

using Planner = Plan (*)(const RegistrationState&, const HostDefinition&, RegistrationScope);

std::wstring Self() {
    std::wstring self;
    GetHostExecutablePath(self);
    return self;
}

Plan RemoveStaleUserKeys(const RegistrationState& state, const HostDefinition& host,
                         RegistrationScope) {
    return PlanRemoveStaleUserKeys(state, host);
}

// One plan over the keys of one scope.
struct Step {
    Planner planner;
    RegistrationScope scope;
};

// What a command changes: the copy's own scope, and for a copy installed for all users also the
// stale keys of the user's own that hide the machine's from the browsers (repair only; --register
// and --unregister of the machine's scope leave the installing account's HKCU alone).
std::vector<Step> StepsOf(Planner planner, bool allUsers) {
    if (!allUsers) return {{planner, RegistrationScope::kUser}};
    if (planner != PlanRepair) return {{planner, RegistrationScope::kMachine}};
    return {{RemoveStaleUserKeys, RegistrationScope::kUser},
            {PlanRepair, RegistrationScope::kMachine}};
}

// A repair mends the scope the copy was installed for, whether or not the command says it.
bool RepairsForAllUsers(bool allUsers) {
    return allUsers || ReadInstallScope(Self()) == InstallScope::kAllUsers;
}

// The plans carried out, then planned again: what a second plan still holds did not take. The
// machine's registration is written by the setup, whose own log takes the lines; the log of the
// account that runs it (SYSTEM, an administrator) is no place for them.
Findings CarryOutAndCheck(Planner planner, const char* command, bool allUsers) {
    SetLogContext(command);
    const std::wstring self = Self();
    Findings out;
    bool changed = false;
    for (const Step& step : StepsOf(planner, allUsers)) {
        const Plan plan =
            step.planner(ReadRegistrationState(self, step.scope), ThisHost(), step.scope);
        out.insert(out.end(), plan.notes.begin(), plan.notes.end());
        for (const Finding& done : CarryOut(plan, step.scope)) {
            if (step.scope == RegistrationScope::kUser) WriteLogLine(done.text);
            out.push_back(done);
        }
        changed |= !plan.changes.empty();
        for (const Change& left :
             step.planner(ReadRegistrationState(self, step.scope), ThisHost(), step.scope)
                 .changes) {
            out.push_back({Severity::kProblem, "did not take: " + left.text});
        }
    }
    if (!changed) out.push_back({Severity::kOk, "nothing to change"});
    return out;
}

int Report(const Findings& found) {
    WriteReport(FormatReport(found));
    return DiagnosisExitCode(found);
}

}  // namespace

bool IsCheckUpCommand(const wchar_t* argument) {
    for (const wchar_t* command :
         {L"--diagnose", L"--register", L"--unregister", L"--repair", L"--check-up"}) {
        if (std::wcscmp(argument, command) == 0) return true;
    }
    return false;
}

bool IsAllUsersArgument(const wchar_t* argument) {
    return std::wcscmp(argument, L"--all-users") == 0;
}

Plan PlanRepairNow() {
    Plan all;
    for (const Step& step : StepsOf(PlanRepair, RepairsForAllUsers(false))) {
        const Plan plan =
            step.planner(ReadRegistrationState(Self(), step.scope), ThisHost(), step.scope);
        all.changes.insert(all.changes.end(), plan.changes.begin(), plan.changes.end());
        all.notes.insert(all.notes.end(), plan.notes.begin(), plan.notes.end());
    }
    return all;
}

Findings RepairNow(bool allUsers) {
    return CarryOutAndCheck(PlanRepair, "--repair", RepairsForAllUsers(allUsers));
}

int RunCheckUpCommand(const wchar_t* argument, bool allUsers, const std::wstring& handOffBrowser) {
    const std::wstring command = argument;
    if (command == L"--diagnose") return RunDiagnosis(handOffBrowser);
    if (command == L"--check-up") return RunCheckUpWindow(handOffBrowser);
    Findings found;
    if (command == L"--repair") {
        if (BindCheckUpLibraries(found)) {
            found = RepairNow(allUsers);
            const Findings after = CheckUp(handOffBrowser);
            found.insert(found.end(), after.begin(), after.end());
        }
        return Report(found);
    }
    // The registry, the files and the log: kernel32 and advapi32 alone.
    OweReply("problem: a system library could not be loaded\n", 1);
    if (!BindLibraries({"advapi32.dll"})) {
        return Report({{Severity::kProblem, "advapi32.dll cannot be loaded, so nothing changed"}});
    }
    return Report(command == L"--register"
                      ? CarryOutAndCheck(PlanRegister, "--register", allUsers)
                      : CarryOutAndCheck(PlanUnregister, "--unregister", allUsers));
}

}  // namespace zendro
