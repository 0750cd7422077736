/*
 * Decides which registration key a browser takes from spots listed in the browser's search order,
 * and judges that choice. UsedRegistration picks the first spot that holds a key, skipping
 * per-user spots when user-level hosts are disallowed. JudgeLookup turns that choice into an ok
 * line. When the user's key wins over a working machine key, it also adds a problem with its
 * remedy.
 */
#include "checkup/registration_lookup.h"

namespace zendro {
namespace {

// Counts only HKLM spots whose key names a manifest that works; returns nullptr when there is
// none.
const RegistrationSpot* FirstWorkingMachineSpot(const BrowserLookup& lookup) {
    for (const RegistrationSpot& spot : lookup.spots) {
        if (!spot.perUser && spot.manifest && spot.works) return &spot;
    }
    return nullptr;
}

}  // namespace

std::optional<RegistrationSpot> UsedRegistration(const BrowserLookup& lookup) {
    for (const RegistrationSpot& spot : lookup.spots) {
        if (spot.perUser && !lookup.userLevelAllowed) continue;
        if (spot.manifest) return spot;
    }
    return std::nullopt;
}

Findings JudgeLookup(const BrowserLookup& lookup) {
    const std::string& label = lookup.label;
    const std::optional<RegistrationSpot> used = UsedRegistration(lookup);
    if (!used) {
        // Registered for the user alone under NativeMessagingUserLevelHosts = 0: the policy's own
        // finding names that, with the remedy, once for the browser.
        for (const RegistrationSpot& spot : lookup.spots) {
            if (spot.perUser && spot.manifest) return {};
        }
        // The text names spots.front(), so at least one spot must be given.
        return {{Severity::kProblem, label + ": not registered (" + lookup.spots.front().where +
                                         " names no manifest, nor does HKLM)"}};
    }
    Findings found{{Severity::kOk, label + ": the browser uses " + used->where + ", which names " +
                                       *used->manifest}};
    // Only a per-user winner is compared with the machine's keys. With no working machine spot, a
    // broken user key gets just the ok line.
    const RegistrationSpot* machine = used->perUser ? FirstWorkingMachineSpot(lookup) : nullptr;
    // A working user copy hides the machine's registration, while a broken one blocks it;
    // PlanRemoveStaleUserKeys is what removes a broken one.
    if (machine != nullptr && used->works) {
        found.push_back({Severity::kProblem,
                         label + ": the registration for this user (" + used->where +
                             ") hides the one for all users (" + machine->where +
                             "): the browser starts this user's copy, which no administrator "
                             "updates; uninstall this user's copy in Apps & features",
                         "Uninstall the Zendro Web Host installed for you alone (Settings > Apps); "
                         "the browser then uses the one for all users."});
    } else if (machine != nullptr) {
        found.push_back({Severity::kProblem,
                         label + ": the registration for this user (" + used->where +
                             ") is stale and keeps the browser from the working one for all "
                             "users (" +
                             machine->where +
                             "); the check-up's Repair (ZendroWebHost.exe --repair) removes it",
                         "Click Repair (or run \"ZendroWebHost.exe --repair\"): it removes the "
                         "broken registration, and the browser uses the one for all users."});
    }
    return found;
}

}  // namespace zendro
