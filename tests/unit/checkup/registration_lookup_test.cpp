#include "checkup/registration_lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zendro {
namespace {

using ::testing::HasSubstr;

const char kUserKey[] = "HKCU\\Software\\Google\\Chrome\\NativeMessagingHosts\\com.zendro.webhost";

BrowserLookup Chrome(std::optional<std::string> user, bool userWorks,
                     std::optional<std::string> machine, bool machineWorks,
                     bool userLevelAllowed = true) {
    return {"Chrome",
            userLevelAllowed,
            {{kUserKey, true, std::move(user), userWorks},
             {"HKLM (32-bit view)", false, std::nullopt, false},
             {"HKLM (64-bit view)", false, std::move(machine), machineWorks}}};
}

// The end-to-end tests show a copy for the user, one for all users, and one hiding the other.
TEST(JudgeLookup, NamesTheRegistrationTheBrowserTakesAndWhatItHides) {
    struct Case {
        BrowserLookup lookup;
        const char* used;     // the ok line's registration, or nullptr
        const char* problem;  // nullptr when none
    };
    const Case cases[] = {
        // A stale one for the user still wins, and breaks the machine's.
        {Chrome("C:\\u.json", false, "C:\\m.json", true), kUserKey, "is stale"},
        // Nothing working to hide: only the details of the manifest speak.
        {Chrome("C:\\u.json", true, "C:\\m.json", false), kUserKey, nullptr},
        // The policy skips the user's key.
        {Chrome("C:\\u.json", false, "C:\\m.json", true, false), "HKLM (64-bit view)", nullptr},
        // ...and with nothing for all users, the policy's finding alone speaks.
        {Chrome("C:\\u.json", true, std::nullopt, false, false), nullptr, nullptr},
        {Chrome(std::nullopt, false, std::nullopt, false), nullptr, "not registered"},
    };
    for (const Case& c : cases) {
        const Findings found = JudgeLookup(c.lookup);
        const std::string shown = FormatReport(found);
        EXPECT_EQ(DiagnosisExitCode(found), c.problem ? 1 : 0) << shown;
        if (c.used) {
            EXPECT_THAT(shown, HasSubstr(std::string("Chrome: the browser uses ") + c.used));
        }
        if (c.problem) {
            EXPECT_THAT(shown, HasSubstr(c.problem));
        }
    }
}

}  // namespace
}  // namespace zendro
