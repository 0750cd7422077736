#pragma once

// Which registration a browser takes, when this host is registered for the user, for the machine,
// or both, and what is wrong with that choice. Browsers look in HKCU first (unless a policy sets
// NativeMessagingUserLevelHosts to 0), then in HKLM, the 32-bit view before the 64-bit one, and
// take the first key they find, whether or not the manifest it names works.

#include <optional>
#include <string>
#include <vector>

#include "checkup/diagnosis.h"

namespace zendro {

// One place a browser looks, in its order.
struct RegistrationSpot {
    std::string where;                    // "HKCU\Software\...\<name>", with its view for HKLM
    bool perUser = false;                 // below HKCU
    std::optional<std::string> manifest;  // what the key names, when there is a key
    bool works = false;  // that manifest is readable, and the program it names exists
};

struct BrowserLookup {
    std::string label;             // "Chrome"
    bool userLevelAllowed = true;  // false when NativeMessagingUserLevelHosts is 0
    std::vector<RegistrationSpot> spots;
};

// The spot the browser takes: the first with a key among those it reads; nothing when none has.
std::optional<RegistrationSpot> UsedRegistration(const BrowserLookup& lookup);

// An ok line naming the registration the browser uses, or problems with their remedy: none the
// browser reads (naming the setup for all users when the policy ignores the user's own), and one
// for this user that hides a working one for all users, or breaks it because it is stale.
Findings JudgeLookup(const BrowserLookup& lookup);

}  // namespace zendro
