// Prints the texts of a top-level window's controls, one line each (UTF-8), as a user reads them:
// window_text.exe <title>. Exits 1 when no window has that title.
#include <windows.h>

#include <cstdio>
#include <string>

#include "win/text_win.h"

namespace {

BOOL CALLBACK PrintText(HWND control, LPARAM) {
    wchar_t text[32768] = {};
    DWORD_PTR copied = 0;
    if (::SendMessageTimeoutW(control, WM_GETTEXT, 32768, reinterpret_cast<LPARAM>(text),
                              SMTO_ABORTIFHUNG, 5000, &copied) != 0 &&
        ::IsWindowVisible(control)) {
        std::printf("%s\n", zendro::ToNarrowShown(text).c_str());
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const HWND window = ::FindWindowW(nullptr, argv[1]);
    if (window == nullptr) return 1;
    ::EnumChildWindows(window, PrintText, 0);
    return 0;
}
