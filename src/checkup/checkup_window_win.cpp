/*
 * Shows the check-up as a modal dialog: the Window state is handed in through DialogBoxParamW,
 * stored in the dialog's user data at WM_INITDIALOG and read back on each later message. Refresh
 * reruns the check-up and the repair plan and rewrites the summary, the report and the buttons;
 * Repair carries the plan out and refreshes, Copy puts the text report on the clipboard. When the
 * dialog cannot be created, the same check-up is written as a text report instead, and the exit
 * code comes from the findings last shown.
 */
#include "checkup/checkup_window_win.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "checkup/checkup_window_ids.h"
#include "checkup/commands_win.h"
#include "checkup/diagnose_win.h"
#include "win/late_binding_win.h"
#include "win/owners_win.h"
#include "win/text_win.h"

namespace zendro {
namespace {

using UniqueGlobal = UniqueAny<HGLOBAL, ::GlobalFree>;

// Lives on RunCheckUpWindow's stack for the whole modal loop, so the pointer kept in DWLP_USER
// stays valid until DialogBoxParamW returns.
struct Window {
    std::wstring handOffBrowser;
    Findings found;    // the check-up as shown
    Findings changes;  // what the last repair did
    bool canRepair = false;
};

void Refresh(HWND dialog, Window& window) {
    window.found.clear();
    // When a library cannot be bound, found holds only that problem, and it is shown in place of a
    // check-up.
    if (BindCheckUpLibraries(window.found)) window.found = CheckUp(window.handOffBrowser);
    // The plan is made afresh on every refresh, so once a repair has taken it is empty and the
    // button hides.
    window.canRepair = !PlanRepairNow().changes.empty();
    std::string text;
    // The last repair's lines stay above the report until another repair replaces them.
    if (!window.changes.empty()) text = "Repair:\r\n" + FormatForPeople(window.changes) + "\r\n";
    text += FormatForPeople(window.found);
    ::SetDlgItemTextW(dialog, IDC_CHECKUP_SUMMARY,
                      ToWideShown(SummaryForPeople(window.found, window.canRepair)).c_str());
    ::SetDlgItemTextW(dialog, IDC_CHECKUP_REPORT, ToWideShown(text).c_str());
    const HWND repair = ::GetDlgItem(dialog, IDC_CHECKUP_REPAIR);
    ::ShowWindow(repair, window.canRepair ? SW_SHOW : SW_HIDE);
    // Enter repairs while there is something to repair, and closes the window afterwards.
    const int chosen = window.canRepair ? IDC_CHECKUP_REPAIR : IDCANCEL;
    ::SendMessageW(dialog, DM_SETDEFID, chosen, 0);
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(dialog, chosen)),
                   TRUE);
}

// The text report, as --diagnose writes it, for a support request.
void CopyReport(HWND dialog, const Window& window) {
    const std::wstring text = ToWideShown(FormatReport(window.found));
    // The byte count includes the terminating null, which CF_UNICODETEXT text needs.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory) return;
    void* target = ::GlobalLock(memory.get());
    if (target == nullptr) return;
    std::memcpy(target, text.c_str(), bytes);
    ::GlobalUnlock(memory.get());
    if (!::OpenClipboard(dialog)) return;
    ::EmptyClipboard();
    // Once the clipboard takes the memory, it is the clipboard's to free.
    if (::SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr) memory.release();
    ::CloseClipboard();
    ::SetDlgItemTextW(dialog, IDC_CHECKUP_COPY, L"Copied");
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<Window*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            Refresh(dialog, *reinterpret_cast<Window*>(lParam));
            // FALSE because Refresh already moved the focus with WM_NEXTDLGCTL; TRUE would let the
            // dialog manager put it on the first control instead.
            return FALSE;  // the focus is set
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_CHECKUP_REPAIR: {
                    const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
                    window->changes = RepairNow();
                    Refresh(dialog, *window);
                    ::SetCursor(previous);
                    return TRUE;
                }
                case IDC_CHECKUP_COPY:
                    CopyReport(dialog, *window);
                    return TRUE;
                case IDOK:
                case IDCANCEL:
                    ::EndDialog(dialog, 0);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

}  // namespace

int RunCheckUpWindow(const std::wstring& handOffBrowser) {
    OweReply("problem: a system library could not be loaded\n", 1);
    if (!BindLibraries({"user32.dll", "comctl32.dll"})) {
        WriteReport("problem: the check-up window needs user32.dll and comctl32.dll\r\n");
        return 1;
    }
    // The controls in the current visual style: Common Controls 6, which the application
    // manifest asks for.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    Window window;
    window.handOffBrowser = handOffBrowser;
    // DialogBoxParamW gives -1 only when the dialog could not be created; otherwise it returns the
    // 0 that EndDialog passes.
    if (::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CHECKUP), nullptr,
                          DialogProcedure, reinterpret_cast<LPARAM>(&window)) == -1) {
        // No desktop to show it on: the report as --diagnose writes it.
        Findings found;
        if (BindCheckUpLibraries(found)) found = CheckUp(handOffBrowser);
        found.push_back({Severity::kProblem, "the check-up window cannot be shown"});
        WriteReport(FormatReport(found));
        return 1;
    }
    // Refresh runs after each repair, so this judges the check-up made after the last repair, not
    // the one first shown.
    return DiagnosisExitCode(window.found);
}

}  // namespace zendro
