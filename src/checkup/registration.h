#pragma once

// What a correct registration of this host is, and what it takes to get there, without Windows:
// the host's name, its extensions and the manifest form, the browsers' keys, and the plans of
// --register, --unregister and --repair. registration_win.cpp reads what is there and carries a
// plan out. Texts are UTF-8; registry paths are below the scope's hive.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checkup/diagnosis.h"

namespace zendro {

// The host as the extensions know it. The build settings (installer/settings.cmake) give it.
struct HostDefinition {
    std::string name;                      // the native messaging host name
    std::string description;               // the manifests' "description"
    std::vector<std::string> chromiumIds;  // 32 letters a-p each
    std::vector<std::string> firefoxIds;   // add-on IDs
};
const HostDefinition& ThisHost();

// Whose registrations: the user's own (HKCU), or every user's (HKLM, in its 64-bit view, which
// 64-bit browsers read after the 32-bit one) for a copy installed for all users.
enum class RegistrationScope { kUser, kMachine };
const char* HiveName(RegistrationScope scope);  // "HKCU", "HKLM"

// A browser family's key, and which of the two manifests it reads.
struct BrowserKey {
    const char* label;      // "Chrome"
    const char* vendorKey;  // "Software\Google\Chrome"
    bool mozilla;           // allowed_extensions instead of allowed_origins
};
// Every browser family the host registers with, in the report's order.
const std::vector<BrowserKey>& RegisteredBrowsers();

// vendorKey + "\NativeMessagingHosts\" + name.
std::string HostKeyPath(const BrowserKey& browser, const std::string& hostName);

// The manifest beside the executable: "<name>.json" for the Chromium family, "<name>.firefox.json"
// for Mozilla's.
std::string ManifestPathBeside(const std::string& exePath, const std::string& hostName,
                               bool mozilla);

// The manifest's bytes: UTF-8, CR LF line ends, two-space indentation, one list entry per line.
std::string BuildManifest(const HostDefinition& host, bool mozilla, const std::string& exePath);

// The program a manifest's "path" names, resolved as the browser resolves it; nothing when the
// bytes are no JSON object or name no path.
std::optional<std::string> ManifestProgram(std::string_view bytes, const std::string& manifestPath);

// What the registry and the disk hold, read by registration_win.cpp.
struct BrowserState {
    std::optional<std::string> registered;     // the manifest the key names
    std::optional<std::string> manifestBytes;  // that manifest's bytes, when it can be read
    bool namedProgramExists = false;           // the program its "path" names exists
};
struct RegistrationState {
    std::string exePath;
    std::vector<BrowserState> browsers;  // one per RegisteredBrowsers() entry, in its order
    // This executable's two manifests (Chromium's, Mozilla's): their bytes when they exist.
    std::optional<std::string> ownManifests[2];
};

struct Change {
    enum class Kind { kWriteManifest, kDeleteManifest, kSetKey, kDeleteKey };
    Kind kind;
    std::string target;  // the manifest's path, or the key's path below the hive
    std::string data;    // the manifest's bytes, or the manifest path the key is to name
    std::string text;    // the report's line for it
};
struct Plan {
    std::vector<Change> changes;
    Findings notes;  // what the plan leaves alone, and why
};

// Both manifests beside the executable as BuildManifest makes them, and every browser's key naming
// them, whatever the key named before (the setup installs this copy).
Plan PlanRegister(const RegistrationState& state, const HostDefinition& host,
                  RegistrationScope scope);

// The keys that name this executable's manifests, and those manifests; nothing else.
Plan PlanUnregister(const RegistrationState& state, const HostDefinition& host,
                    RegistrationScope scope);

// What --repair mends: a missing key, one naming a manifest that is gone, unreadable or names no
// program that exists, one whose manifest starts this executable anyway, and this executable's own
// manifests when their bytes differ. A key naming a working manifest of another copy stays, with a
// note.
Plan PlanRepair(const RegistrationState& state, const HostDefinition& host,
                RegistrationScope scope);

// What the repair of a copy installed for all users changes among the user's own keys
// (`userState`): browsers read those first, so a stale one (naming a manifest that is missing or
// unreadable, or a program that does not exist) keeps them from the machine's, and goes. A
// working one stays, with a note.
Plan PlanRemoveStaleUserKeys(const RegistrationState& userState, const HostDefinition& host);

}  // namespace zendro
