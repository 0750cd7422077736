#pragma once

#include <string>

namespace zendro {

// "--check-up", for people without a terminal (the Start menu entry starts it): the check-up in a
// dialog, problems first with what to do, a Repair button while --repair would change something,
// and a button that copies the whole text report. 0 when no problem is left on closing, else 1.
// user32 and comctl32 are bound here, on this road alone.
int RunCheckUpWindow(const std::wstring& handOffBrowser);

}  // namespace zendro
