#include "checkup/commands_win.h"

#include <windows.h>

#include <cwchar>

#include "checkup/checkup_window_win.h"
#include "checkup/diagnose_win.h"
#include "checkup/registration_win.h"
#include "win/files_win.h"
#include "win/late_binding_win.h"
#include "win/log_win.h"

namespace zendro {
namespace {

constexpr RegistrationScope kScope = RegistrationScope::kUser;

using Planner = Plan (*)(const RegistrationState&, const HostDefinition&, RegistrationScope);

std::wstring Self() {
    std::wstring self;
    GetHostExecutablePath(self);
    return self;
}

// The plan carried out, then planned again: what a second plan still holds did not take.
Findings CarryOutAndCheck(Planner planner, const char* command) {
    SetLogContext(command);
    const std::wstring self = Self();
    const Plan plan = planner(ReadRegistrationState(self, kScope), ThisHost(), kScope);
    Findings out = plan.notes;
    for (const Finding& done : CarryOut(plan, kScope)) {
        WriteLogLine(done.text);
        out.push_back(done);
    }
    if (plan.changes.empty()) out.push_back({Severity::kOk, "nothing to change"});
    for (const Change& left :
         planner(ReadRegistrationState(self, kScope), ThisHost(), kScope).changes) {
        out.push_back({Severity::kProblem, "did not take: " + left.text});
    }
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

Plan PlanRepairNow() {
    return PlanRepair(ReadRegistrationState(Self(), kScope), ThisHost(), kScope);
}

Findings RepairNow() { return CarryOutAndCheck(PlanRepair, "--repair"); }

int RunCheckUpCommand(const wchar_t* argument, const std::wstring& handOffBrowser) {
    const std::wstring command = argument;
    if (command == L"--diagnose") return RunDiagnosis(handOffBrowser);
    if (command == L"--check-up") return RunCheckUpWindow(handOffBrowser);
    Findings found;
    if (command == L"--repair") {
        if (BindCheckUpLibraries(found)) {
            found = RepairNow();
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
    return Report(command == L"--register" ? CarryOutAndCheck(PlanRegister, "--register")
                                           : CarryOutAndCheck(PlanUnregister, "--unregister"));
}

}  // namespace zendro
