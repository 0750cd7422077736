#pragma once

#include <string>

#include "update/install_scope.h"

namespace zendro {

// The machine's program folders and the all-users setup's recorded folder (HKLM's 64-bit view).
MachinePlaces ReadMachinePlaces();

// JudgeInstallScope for an executable on this machine.
InstallScope ReadInstallScope(const std::wstring& executablePath);

}  // namespace zendro
