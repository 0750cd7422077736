/*
 * Turns a snapshot of the registry and the disk (RegistrationState) into plans: ordered Change
 * lists plus notes, which registration_win.cpp carries out. OwnManifests derives this executable's
 * two manifest paths and their exact bytes from its path. Each planner compares the snapshot with
 * them, so it only adds the writes, key settings and deletions that differ. Every planner pairs
 * state.browsers with RegisteredBrowsers() by position. A manifest write is ordered before any key
 * change that makes a key name that manifest.
 */
#include "checkup/registration.h"

#include <algorithm>

#include "base/json.h"

namespace zendro {
namespace {

// Splits at commas and drops empty pieces, without trimming spaces: "a,,b," gives "a" and "b", and
// an empty text gives no IDs. Once no comma is left, end becomes the size, start moves past it and
// the loop ends.
std::vector<std::string> SplitIds(std::string_view text) {
    std::vector<std::string> ids;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(',', start), text.size());
        if (end > start) ids.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

void AppendList(std::string& text, const std::vector<std::string>& entries,
                const std::string& before, const std::string& after) {
    for (size_t i = 0; i < entries.size(); ++i) {
        text += "    " + JsonStringLiteral(before + entries[i] + after) +
                (i + 1 < entries.size() ? ",\r\n" : "\r\n");
    }
}

// Used for report texts only; nothing inside the quotes is escaped.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Indexed by the mozilla flag: false picks the Chromium family's entry and true picks Mozilla's.
struct Own {
    std::string paths[2];  // Chromium's, Mozilla's
    std::string bytes[2];
};

// Derives everything from state.exePath, so every planner compares the snapshot with the same
// expected files.
Own OwnManifests(const RegistrationState& state, const HostDefinition& host) {
    Own own;
    for (const bool mozilla : {false, true}) {
        own.paths[mozilla] = ManifestPathBeside(state.exePath, host.name, mozilla);
        own.bytes[mozilla] = BuildManifest(host, mozilla, state.exePath);
    }
    return own;
}

// Adds a write only when the bytes on disk differ from BuildManifest's. A missing manifest
// (nullopt) never compares equal, so it is always written and reported as "wrote" rather than
// "rewrote".
void WriteOwnManifest(const RegistrationState& state, const Own& own, bool mozilla, Plan& plan) {
    const std::optional<std::string>& now = state.ownManifests[mozilla];
    if (now == own.bytes[mozilla]) return;
    plan.changes.push_back(
        {Change::Kind::kWriteManifest, own.paths[mozilla], own.bytes[mozilla],
         (now ? "rewrote the manifest " : "wrote the manifest ") + own.paths[mozilla]});
}

// The target is the key path below the hive and the data is the manifest path. The text reads
// "<label>: <hive>\<key> now names <manifest>", followed by why.
Change SetKey(const BrowserKey& browser, const HostDefinition& host, RegistrationScope scope,
              const std::string& manifest, const std::string& why) {
    const std::string key = HostKeyPath(browser, host.name);
    return {Change::Kind::kSetKey, key, manifest,
            std::string(browser.label) + ": " + HiveName(scope) + "\\" + key + " now names " +
                manifest + why};
}

}  // namespace

// Built once, on first use, from the build settings; SplitIds keeps stray commas there from
// yielding empty IDs.
const HostDefinition& ThisHost() {
    static const HostDefinition host{ZENDRO_HOST_NAME, ZENDRO_HOST_DESCRIPTION,
                                     SplitIds(ZENDRO_CHROMIUM_EXTENSION_IDS),
                                     SplitIds(ZENDRO_FIREFOX_EXTENSION_IDS)};
    return host;
}

const char* HiveName(RegistrationScope scope) {
    return scope == RegistrationScope::kMachine ? "HKLM" : "HKCU";
}

// Position matters: RegistrationState::browsers follows this order, so moving an entry changes
// which snapshot each planner pairs with which key.
const std::vector<BrowserKey>& RegisteredBrowsers() {
    static const std::vector<BrowserKey> browsers = {
        {"Chrome", "Software\\Google\\Chrome", false},  // also read by Brave, Vivaldi and others
        {"Chromium", "Software\\Chromium", false},
        {"Edge", "Software\\Microsoft\\Edge", false},
        {"Mozilla", "Software\\Mozilla", true},  // Firefox and its forks
    };
    return browsers;
}

std::string HostKeyPath(const BrowserKey& browser, const std::string& hostName) {
    return std::string(browser.vendorKey) + "\\NativeMessagingHosts\\" + hostName;
}

// Keeps the folder with its trailing slash or backslash: "C:\App\host.exe" with name "x" gives
// "C:\App\x.json" or "C:\App\x.firefox.json". A path with no separator gives a bare file name.
std::string ManifestPathBeside(const std::string& exePath, const std::string& hostName,
                               bool mozilla) {
    const size_t slash = exePath.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "" : exePath.substr(0, slash + 1);
    return folder + hostName + (mozilla ? ".firefox.json" : ".json");
}

// Fixed member order and layout make the bytes depend only on the inputs. That lets
// WriteOwnManifest decide by plain comparison whether a manifest needs writing.
std::string BuildManifest(const HostDefinition& host, bool mozilla, const std::string& exePath) {
    std::string text = "{\r\n  \"name\": " + JsonStringLiteral(host.name) + ",\r\n" +
                       "  \"description\": " + JsonStringLiteral(host.description) + ",\r\n" +
                       "  \"path\": " + JsonStringLiteral(exePath) + ",\r\n" +
                       "  \"type\": \"stdio\",\r\n";
    if (mozilla) {
        text += "  \"allowed_extensions\": [\r\n";
        AppendList(text, host.firefoxIds, "", "");
    } else {
        text += "  \"allowed_origins\": [\r\n";
        AppendList(text, host.chromiumIds, "chrome-extension://", "/");
    }
    return text + "  ]\r\n}\r\n";
}

// Unparsable text, or an absent or empty "path", gives nothing; otherwise ResolveHostPath receives
// the manifest's own path together with the named one.
std::optional<std::string> ManifestProgram(std::string_view bytes,
                                           const std::string& manifestPath) {
    Json::Value root;
    if (!ParseJson(std::string(bytes), root)) return std::nullopt;
    const std::optional<std::string> path = ReadTextMember(root, "path");
    if (!path || path->empty()) return std::nullopt;
    return ResolveHostPath(manifestPath, *path);
}

// Both manifest writes are added before any key change. A key that already names its family's
// manifest (by SamePath) is skipped. Every other key, including one naming another copy, is
// repointed, and its old value is quoted when it was not empty.
Plan PlanRegister(const RegistrationState& state, const HostDefinition& host,
                  RegistrationScope scope) {
    Plan plan;
    const Own own = OwnManifests(state, host);
    for (const bool mozilla : {false, true}) WriteOwnManifest(state, own, mozilla, plan);
    const auto& browsers = RegisteredBrowsers();
    for (size_t i = 0; i < browsers.size() && i < state.browsers.size(); ++i) {
        const std::optional<std::string>& named = state.browsers[i].registered;
        const std::string& manifest = own.paths[browsers[i].mozilla];
        if (named && SamePath(*named, manifest)) continue;
        plan.changes.push_back(
            SetKey(browsers[i], host, scope, manifest,
                   named && !named->empty() ? " (it named " + *named + ")" : ""));
    }
    return plan;
}

// Key deletions come before manifest deletions. A key naming either of this executable's
// manifests, even the other family's, is removed. A key naming anything else stays, with an ok
// note, and browsers without a key are skipped. Manifests are removed only where the snapshot
// found them.
Plan PlanUnregister(const RegistrationState& state, const HostDefinition& host,
                    RegistrationScope scope) {
    Plan plan;
    const Own own = OwnManifests(state, host);
    const auto& browsers = RegisteredBrowsers();
    for (size_t i = 0; i < browsers.size() && i < state.browsers.size(); ++i) {
        const std::optional<std::string>& named = state.browsers[i].registered;
        const std::string key = HostKeyPath(browsers[i], host.name);
        const std::string where = std::string(HiveName(scope)) + "\\" + key;
        if (!named) continue;
        if (SamePath(*named, own.paths[0]) || SamePath(*named, own.paths[1])) {
            plan.changes.push_back({Change::Kind::kDeleteKey, key, "",
                                    std::string(browsers[i].label) + ": removed " + where});
        } else {
            plan.notes.push_back(
                {Severity::kOk, std::string(browsers[i].label) + ": " + where + " names " +
                                    Quoted(*named) +
                                    ", not this program's manifest: left as it is"});
        }
    }
    for (const bool mozilla : {false, true}) {
        if (!state.ownManifests[mozilla]) continue;
        plan.changes.push_back({Change::Kind::kDeleteManifest, own.paths[mozilla], "",
                                "removed the manifest " + own.paths[mozilla]});
    }
    return plan;
}

// ownUsed marks each family whose manifest some key will name after the plan. Only those manifests
// are written or rewritten, so repair never creates a manifest that nothing points to. The checks
// run from cheapest to costliest: only a readable manifest whose program exists is parsed and
// passed to CheckManifest.
Plan PlanRepair(const RegistrationState& state, const HostDefinition& host,
                RegistrationScope scope) {
    Plan plan;
    const Own own = OwnManifests(state, host);
    bool ownUsed[2] = {false, false};
    const auto& browsers = RegisteredBrowsers();
    for (size_t i = 0; i < browsers.size() && i < state.browsers.size(); ++i) {
        const BrowserKey& browser = browsers[i];
        const BrowserState& found = state.browsers[i];
        const std::string& manifest = own.paths[browser.mozilla];
        const auto repoint = [&](const std::string& why) {
            plan.changes.push_back(SetKey(browser, host, scope, manifest, why));
            ownUsed[browser.mozilla] = true;
        };
        if (!found.registered || found.registered->empty()) {
            repoint(" (it named no manifest)");
        } else if (SamePath(*found.registered, manifest)) {
            // Nothing to set here, yet the manifest is still rewritten below if its bytes differ.
            ownUsed[browser.mozilla] = true;
        } else if (!found.manifestBytes) {
            repoint(" (it named " + *found.registered + ", which is missing or unreadable)");
        } else if (!found.namedProgramExists) {
            repoint(" (the manifest it named, " + *found.registered +
                    ", names no program that exists)");
        } else {
            const ManifestExpectation expected{host.name, *found.registered, state.exePath,
                                               browser.mozilla};
            const Findings checked = CheckManifest(*found.manifestBytes, expected, browser.label);
            const std::optional<std::string> program =
                ManifestProgram(*found.manifestBytes, *found.registered);
            // A manifest elsewhere that starts this executable stays while CheckManifest's
            // findings give exit code 0, and is repointed otherwise. If its program is another
            // executable or cannot be resolved (shown as "?"), the key stays and only a warning is
            // added.
            if (program && SamePath(*program, state.exePath)) {
                if (DiagnosisExitCode(checked) != 0) {
                    repoint(" (the manifest it named, " + *found.registered +
                            ", starts this program but is broken)");
                }
            } else {
                plan.notes.push_back(
                    {Severity::kWarning,
                     std::string(browser.label) + ": another copy of the host is registered (" +
                         *found.registered + " starts " + program.value_or("?") +
                         "): left as it is; this copy's --register or setup makes the browser "
                         "start this one"});
            }
        }
    }
    // These writes land behind the key changes; the stable partition below moves them ahead while
    // keeping each group's own order.
    for (const bool mozilla : {false, true}) {
        if (ownUsed[mozilla]) WriteOwnManifest(state, own, mozilla, plan);
    }
    // A key comes to name a manifest only once that is written.
    std::stable_partition(plan.changes.begin(), plan.changes.end(), [](const Change& change) {
        return change.kind == Change::Kind::kWriteManifest;
    });
    return plan;
}

// Reads only the user's hive (the texts say HKCU) and never touches a manifest. A key is deleted
// when its value is empty, its manifest is unreadable or its program is missing. A key pointing at
// a working copy stays, with a warning.
Plan PlanRemoveStaleUserKeys(const RegistrationState& userState, const HostDefinition& host) {
    Plan plan;
    const auto& browsers = RegisteredBrowsers();
    for (size_t i = 0; i < browsers.size() && i < userState.browsers.size(); ++i) {
        const BrowserState& found = userState.browsers[i];
        if (!found.registered) continue;
        const std::string key = HostKeyPath(browsers[i], host.name);
        const std::string where = std::string(HiveName(RegistrationScope::kUser)) + "\\" + key;
        const std::string label = browsers[i].label;
        if (found.registered->empty() || !found.manifestBytes || !found.namedProgramExists) {
            plan.changes.push_back({Change::Kind::kDeleteKey, key, "",
                                    label + ": removed " + where + ", which named " +
                                        Quoted(*found.registered) +
                                        " and kept the browser from the registration for all "
                                        "users"});
        } else {
            plan.notes.push_back(
                {Severity::kWarning, label + ": " + where + " names " + Quoted(*found.registered) +
                                         ", a working copy for this user, which the browser starts "
                                         "instead of this one: left as it is"});
        }
    }
    return plan;
}

}  // namespace zendro
