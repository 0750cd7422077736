#include "checkup/registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zendro {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const HostDefinition kHost{"com.zendro.webhost",
                           "Zendro Web host",
                           {std::string(32, 'a'), std::string(32, 'p')},
                           {"zendroweb@zendro.com", "{12345678-9abc-def0-1234-56789abcdef0}"}};
constexpr char kExe[] = "C:\\Programs\\Z\xC3\xA9ndro\\ZendroWebHost.exe";
constexpr char kChromium[] = "C:\\Programs\\Z\xC3\xA9ndro\\com.zendro.webhost.json";
constexpr char kMozilla[] = "C:\\Programs\\Z\xC3\xA9ndro\\com.zendro.webhost.firefox.json";
constexpr char kOther[] = "D:\\Other\\host.json";
constexpr auto kUser = RegistrationScope::kUser;

// A registration as --register leaves it: every key names this program's manifest, both written.
RegistrationState Registered() {
    RegistrationState state;
    state.exePath = kExe;
    for (const BrowserKey& browser : RegisteredBrowsers()) {
        const char* manifest = browser.mozilla ? kMozilla : kChromium;
        state.browsers.push_back({manifest, BuildManifest(kHost, browser.mozilla, kExe), true});
    }
    for (const bool mozilla : {false, true}) {
        state.ownManifests[mozilla] = BuildManifest(kHost, mozilla, kExe);
    }
    return state;
}

std::vector<std::string> Lines(const Plan& plan) {
    std::vector<std::string> lines;
    for (const Change& change : plan.changes) lines.push_back(change.text);
    return lines;
}

TEST(BuildManifest, WritesTheFormTheBrowsersAndTheCheckUpAccept) {
    EXPECT_EQ(
        BuildManifest(kHost, false, "C:\\A \"b\"\\h.exe"),
        "{\r\n  \"name\": \"com.zendro.webhost\",\r\n  \"description\": \"Zendro Web host\",\r\n"
        "  \"path\": \"C:\\\\A \\\"b\\\"\\\\h.exe\",\r\n  \"type\": \"stdio\",\r\n"
        "  \"allowed_origins\": [\r\n"
        "    \"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/\",\r\n"
        "    \"chrome-extension://pppppppppppppppppppppppppppppppp/\"\r\n  ]\r\n}\r\n");
    for (const bool mozilla : {false, true}) {
        const std::string manifest = mozilla ? kMozilla : kChromium;
        const std::string bytes = BuildManifest(kHost, mozilla, kExe);
        EXPECT_EQ(ManifestPathBeside(kExe, kHost.name, mozilla), manifest);
        EXPECT_EQ(ManifestProgram(bytes, manifest), kExe);
        const Findings found = CheckManifest(bytes, {kHost.name, manifest, kExe, mozilla}, "X");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].severity, Severity::kOk) << found[0].text;
    }
    EXPECT_THAT(BuildManifest(kHost, true, kExe),
                HasSubstr("\"allowed_extensions\": [\r\n    \"zendroweb@zendro.com\",\r\n    "
                          "\"{12345678-9abc-def0-1234-56789abcdef0}\"\r\n  ]"));
}

TEST(PlanRegister, WritesWhatIsMissingOnceAndTakesOverAnotherCopysKey) {
    RegistrationState bare;
    bare.exePath = kExe;
    bare.browsers.resize(RegisteredBrowsers().size());
    const Plan plan = PlanRegister(bare, kHost, kUser);
    ASSERT_EQ(plan.changes.size(), 6u);
    EXPECT_EQ(plan.changes[0].kind, Change::Kind::kWriteManifest);
    EXPECT_EQ(plan.changes[0].data, BuildManifest(kHost, false, kExe));
    EXPECT_EQ(plan.changes[1].target, kMozilla);
    EXPECT_EQ(plan.changes[2].target,
              "Software\\Google\\Chrome\\NativeMessagingHosts\\"
              "com.zendro.webhost");
    EXPECT_EQ(plan.changes[5].data, kMozilla);

    EXPECT_TRUE(PlanRegister(Registered(), kHost, kUser).changes.empty());
    RegistrationState taken = Registered();
    taken.browsers[2].registered = kOther;
    EXPECT_THAT(
        Lines(PlanRegister(taken, kHost, kUser)),
        ElementsAre(HasSubstr("Edge: HKCU\\Software\\Microsoft\\Edge\\NativeMessagingHosts"
                              "\\com.zendro.webhost now names C:\\Programs\\Z\xC3\xA9ndro"
                              "\\com.zendro.webhost.json (it named D:\\Other\\host.json)")));
}

TEST(PlanUnregister, RemovesOnlyWhatNamesThisProgramsManifests) {
    RegistrationState state = Registered();
    state.browsers[0].registered = "c:/programs/Z\xC3\xA9ndro/COM.ZENDRO.WEBHOST.JSON";
    state.browsers[2].registered = kOther;
    state.ownManifests[1].reset();
    const Plan plan = PlanUnregister(state, kHost, kUser);
    EXPECT_THAT(Lines(plan),
                ElementsAre(HasSubstr("Chrome: removed HKCU\\Software\\Google"),
                            HasSubstr("Chromium: removed"), HasSubstr("Mozilla: removed"),
                            "removed the manifest " + std::string(kChromium)));
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_THAT(plan.notes[0].text, HasSubstr("Edge: "));
    EXPECT_THAT(plan.notes[0].text, HasSubstr("left as it is"));
}

struct RepairCase {
    const char* name;
    void (*breakIt)(RegistrationState&);
    std::vector<std::string> lines;  // a part of each change's line, in the plan's order
    bool noted;                      // another copy's registration, named and left alone
};

class PlanRepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(PlanRepairTest, MendsThisHostsRegistrationsAndLeavesAnotherWorkingCopy) {
    RegistrationState state = Registered();
    GetParam().breakIt(state);
    const Plan plan = PlanRepair(state, kHost, kUser);
    ASSERT_EQ(plan.changes.size(), GetParam().lines.size()) << testing::PrintToString(Lines(plan));
    for (size_t i = 0; i < plan.changes.size(); ++i) {
        EXPECT_THAT(plan.changes[i].text, HasSubstr(GetParam().lines[i]));
    }
    EXPECT_EQ(plan.notes.size(), GetParam().noted ? 1u : 0u);
}

std::string Manifest(bool mozilla, const std::string& exe) {
    return BuildManifest(kHost, mozilla, exe);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRepairTest,
    ::testing::Values(
        RepairCase{"Whole", [](RegistrationState&) {}, {}, false},
        RepairCase{"KeyDeleted",
                   [](RegistrationState& s) { s.browsers[0] = {}; },
                   {"Chrome: HKCU\\Software\\Google\\Chrome\\NativeMessagingHosts\\"
                    "com.zendro.webhost now names C:\\Programs\\Z\xC3\xA9ndro\\com.zendro.webhost"
                    ".json (it named no manifest)"},
                   false},
        RepairCase{"OwnManifestEditedAndUnreadableOne",
                   [](RegistrationState& s) {
                       s.ownManifests[0] = "{}";
                       s.browsers[3] = {kOther, std::nullopt, false};
                   },
                   {"rewrote the manifest C:\\Programs\\Z\xC3\xA9ndro\\com.zendro.webhost.json",
                    "Mozilla\\NativeMessagingHosts\\com.zendro.webhost now names "
                    "C:\\Programs\\Z\xC3\xA9ndro\\com.zendro.webhost.firefox.json (it named "
                    "D:\\Other\\host.json, which is missing or unreadable)"},
                   false},
        RepairCase{"ProgramGone",
                   [](RegistrationState& s) {
                       s.browsers[1] = {kOther, Manifest(false, "D:\\Gone\\h.exe"), false};
                   },
                   {"Chromium\\NativeMessagingHosts\\com.zendro.webhost now names "
                    "C:\\Programs\\Z\xC3\xA9ndro\\com.zendro.webhost.json (the manifest it "
                    "named, D:\\Other\\host.json, names no program that exists)"},
                   false},
        RepairCase{"BrokenManifestElsewhereStartingThisProgram",
                   [](RegistrationState& s) {
                       std::string bytes = Manifest(false, kExe);
                       bytes.replace(bytes.find("aa/"), 3, "aa");
                       s.browsers[2] = {kOther, bytes, true};
                   },
                   {"Edge\\NativeMessagingHosts\\com.zendro.webhost now names C:\\Programs\\"
                    "Z\xC3\xA9ndro\\com.zendro.webhost.json (the manifest it named, "
                    "D:\\Other\\host.json, starts this program but is broken)"},
                   false},
        RepairCase{"AnotherWorkingCopy",
                   [](RegistrationState& s) {
                       s.browsers[2] = {kOther, Manifest(false, "D:\\Other\\h.exe"), true};
                       s.ownManifests[1].reset();  // still written: Mozilla's key names it
                   },
                   {"wrote the manifest C:\\Programs\\Z\xC3\xA9ndro\\com.zendro.webhost.firefox"},
                   true},
        RepairCase{"UnusedOwnManifestStaysAsItIs",
                   [](RegistrationState& s) {
                       s.browsers[3] = {kOther, Manifest(true, "D:\\Other\\h.exe"), true};
                       s.ownManifests[1] = "hand-edited";
                   },
                   {},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// The repair of a copy for all users, over the user's own keys: each stale one goes, whatever made
// it stale; a working one (another copy for the user) stays, named.
TEST(PlanRemoveStaleUserKeys, RemovesWhatHidesTheMachinesRegistrationOnlyWhenItIsStale) {
    RegistrationState user;
    user.browsers = {{kOther, std::nullopt, false},
                     {kOther, Manifest(false, "D:\\Gone\\h.exe"), false},
                     {std::nullopt, std::nullopt, false},
                     {kOther, Manifest(true, "D:\\Other\\h.exe"), true}};
    const Plan plan = PlanRemoveStaleUserKeys(user, kHost);
    EXPECT_THAT(Lines(plan),
                ElementsAre("Chrome: removed HKCU\\Software\\Google\\Chrome\\NativeMessagingHosts\\"
                            "com.zendro.webhost, which named \"D:\\Other\\host.json\" and kept "
                            "the browser from the registration for all users",
                            HasSubstr("Chromium: removed HKCU\\Software\\Chromium\\")));
    for (const Change& change : plan.changes) EXPECT_EQ(change.kind, Change::Kind::kDeleteKey);
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_THAT(plan.notes[0].text, HasSubstr("Mozilla: HKCU\\Software\\Mozilla\\"));
    EXPECT_THAT(plan.notes[0].text, HasSubstr("left as it is"));
    // The machine's own scope names its hive.
    RegistrationState none;
    none.browsers.resize(RegisteredBrowsers().size());
    EXPECT_THAT(Lines(PlanRegister(none, kHost, RegistrationScope::kMachine)),
                Contains(HasSubstr("Chrome: HKLM\\Software\\Google\\Chrome\\")));
}

TEST(FormatForPeople, PutsProblemsFirstWithWhatToDo) {
    const Findings found = {{Severity::kOk, "fine"},
                            {Severity::kWarning, "odd", "look"},
                            {Severity::kProblem, "broken\n", "Click Repair."}};
    EXPECT_EQ(FormatForPeople(found),
              "Problem: broken \r\nWhat to do: Click Repair.\r\n\r\n"
              "Warning: odd\r\nWhat to do: look\r\n\r\nOK: fine\r\n");
    EXPECT_EQ(SummaryForPeople(found, true),
              "1 problem found: the browser extension may not reach this host. 1 warning below. "
              "Repair fixes what this program can fix.");
    EXPECT_EQ(SummaryForPeople({found[0]}, false),
              "No problem found: the browsers can start this host.");
}

}  // namespace
}  // namespace zendro
