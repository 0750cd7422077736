#pragma once

#include <string>

#include "checkup/registration.h"

namespace zendro {

// What the scope's browser keys, the manifests they name and this executable's folder hold now.
RegistrationState ReadRegistrationState(const std::wstring& exePath, RegistrationScope scope);

// Carries the plan out in its order: one ok finding per change made, a problem naming the cause
// for each that failed. A removed key takes its parents with it while they are left empty, up to
// "Software".
Findings CarryOut(const Plan& plan, RegistrationScope scope);

}  // namespace zendro
