/*
 * Gathers the check-up's findings and writes them out. CheckUp runs each check in a fixed order,
 * each appending to one list: the host itself, its resources and signature, the browser
 * registrations and then the policies (which need to know, per browser, whether a working
 * all-users registration exists), the daemon, the file associations, the hand-off browser, the
 * download server and the log's tail. BindCheckUpLibraries must succeed before CheckUp runs, since
 * the checks call late-bound system libraries; RunDiagnosis and the check-up window both keep that
 * order. WriteReport sends the formatted text to a console, or as bytes to a redirected output.
 */
#include "checkup/diagnose_win.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>

#include "base/log.h"
#include "base/text.h"
#include "daemon/daemon_paths_win.h"
#include "desktop/association_win.h"
#include "desktop/browsers_win.h"
#include "checkup/diagnosis.h"
#include "checkup/registration.h"
#include "checkup/registration_lookup.h"
#include "net/http.h"
#include "net/proxy_win.h"
#include "net/trust_win.h"
#include "update/install_scope_win.h"
#include "update/version_win.h"
#include "win/environment_win.h"
#include "win/files_win.h"
#include "win/late_binding_win.h"
#include "win/log_win.h"
#include "win/owners_win.h"
#include "win/registry_win.h"
#include "win/text_win.h"

namespace zendro {
namespace {

constexpr size_t kLogLinesShown = 10;
// The daemon probe's wait, converted to milliseconds where ProbeDaemon is called.
constexpr long kProbeSeconds = 3;
// Given by CheckRegistrations to each registration problem that has no advice of its own.
constexpr char kRepairAdvice[] =
    "Click Repair (or run \"ZendroWebHost.exe --repair\"): it registers this copy with the browser "
    "again. Running the setup again does the same.";
// Given by CheckPolicies to each policy finding that is not OK and has no advice of its own.
constexpr char kPolicyAdvice[] =
    "An administrator of this computer or of your organisation set this browser policy; only they "
    "can change it. Ask them to allow the host.";
// PolicyKeyOf picks the first for Chrome and the second for Edge; the same path is read under both
// HKLM and HKCU.
constexpr const wchar_t* kPolicyKeys[] = {L"Software\\Policies\\Google\\Chrome",
                                          L"Software\\Policies\\Microsoft\\Edge"};

// The key of a browser's native messaging policies, for those that have them.
const wchar_t* PolicyKeyOf(const BrowserKey& browser) {
    const std::string label = browser.label;
    if (label == "Chrome") return kPolicyKeys[0];
    if (label == "Edge") return kPolicyKeys[1];
    // Any other label has no policy key: LookUp then leaves userLevelAllowed as constructed, and
    // CheckPolicies skips that browser.
    return nullptr;
}

bool Exists(const std::wstring& path) {
    // An empty path counts as absent without a call; any failure of GetFileAttributesW also reads
    // as absent.
    return !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

UniqueKey OpenKey(HKEY root, const std::wstring& path, REGSAM view = 0) {
    HKEY key = nullptr;
    // view adds KEY_WOW64_32KEY or KEY_WOW64_64KEY to choose a registry view, 0 keeps the
    // process's own; a failed open gives an empty key that tests false.
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return {};
    return UniqueKey(key);
}

// With a null name this reads the key's default value, which is where the manifest path, the open
// commands and the .torrent class are kept.
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& path, const wchar_t* name,
                                     REGSAM view = 0) {
    const UniqueKey key = OpenKey(root, path, view);
    std::wstring text;
    if (!key || !ReadRegistryText(key.get(), name, text)) return std::nullopt;
    return text;
}

void CheckHost(const std::wstring& self, Findings& found) {
    std::string version = "of unknown version";
    // Spaces are removed from a version read from the file.
    if (GetFileVersionString(self, version)) ReplaceAll(version, " ", "");
    found.push_back({Severity::kOk, "ZendroWebHost " + version + " at " + ToNarrowShown(self)});
    found.push_back(
        ReadInstallScope(self) == InstallScope::kAllUsers
            ? Finding{Severity::kOk,
                      "installed for all users of this computer: an administrator updates it "
                      "with the setup"}
            : Finding{Severity::kOk,
                      "installed for this user: it updates itself when the extension asks"});
    const TrustedKeys keys = LoadTrustedKeys();
    // Three outcomes: verifying (OK, with the key count), unverified (a warning), and any other
    // mode, a problem since every download is then refused.
    if (keys.mode == TrustedKeys::Mode::kVerify) {
        found.push_back({Severity::kOk, "downloads are verified against " +
                                            std::to_string(keys.keys.size()) + " trusted key(s)"});
    } else if (keys.mode == TrustedKeys::Mode::kUnverified) {
        found.push_back({Severity::kWarning,
                         "downloads are not verified: this build has no "
                         "trusted keys"});
    } else {
        found.push_back({Severity::kProblem,
                         "this build's trusted keys cannot be read: every "
                         "download is refused"});
    }
}

// WinVerifyTrust keeps what it read of a file until it is called again to close it.
void CloseTrustState(WINTRUST_DATA* data) {
    // Closing needs the same action GUID and the same WINTRUST_DATA, whose hWVTStateData the
    // verify call filled, with the state action switched to close.
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    data->dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, data);
}
using TrustState = UniqueAny<WINTRUST_DATA*, CloseTrustState>;

// Asks Windows whether it trusts the file's Authenticode signature, from what the machine holds:
// no revocation check and no download of anything the chain lacks. The trust libraries are bound
// here, for this line only.
SignatureCheck CheckSignature(const std::wstring& path) {
    SignatureCheck check;
    // check.checked stays false when the trust libraries cannot be bound, and WinVerifyTrust is
    // not called.
    if (!BindLibraries({"wintrust.dll", "crypt32.dll"})) return check;
    check.checked = true;
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // Cache-only retrieval keeps the check from fetching anything over the network, so it neither
    // waits on a connection nor needs one.
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // The status is kept whatever it is; the signer's name is still sought afterwards, each
    // pointer on the way tested for null.
    check.status = static_cast<unsigned long>(
        ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data));
    // From here the guard closes the verify state when the function returns, after the signer's
    // name has been read.
    const TrustState state(&data);
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer =
        provider != nullptr ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    // Element 0 of the signer's chain is the signing certificate itself.
    if (signer != nullptr && signer->csCertChain > 0 && signer->pasCertChain[0].pCert != nullptr) {
        wchar_t name[256] = {};
        // The returned count includes the terminating null, so 1 means an empty name and leaves
        // signer unset.
        if (::CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                 nullptr, name, 256) > 1) {
            check.signer = ToNarrow(name);
        }
    }
    return check;
}

// Only a REG_DWORD counts; a missing key, a missing value or a value of any other type gives
// nothing.
std::optional<unsigned long> ReadUserLevelHosts(HKEY root, const std::wstring& policyKey) {
    const UniqueKey key = OpenKey(root, policyKey);
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (!key ||
        ::RegQueryValueExW(key.get(), L"NativeMessagingUserLevelHosts", nullptr, &type,
                           reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        return std::nullopt;
    }
    return value;
}

// The policy NativeMessagingUserLevelHosts of a browser: the machine's over the user's.
std::optional<unsigned long> UserLevelHostsPolicy(const wchar_t* policyKey) {
    // A machine value, when present, decides even where the user's own differs.
    if (auto machine = ReadUserLevelHosts(HKEY_LOCAL_MACHINE, policyKey)) return machine;
    return ReadUserLevelHosts(HKEY_CURRENT_USER, policyKey);
}

// Where a browser looks for the host, in its order: HKCU (one view: Windows shares it), then
// HKLM's 32-bit view and its 64-bit view.
BrowserLookup LookUp(const BrowserKey& registration, const std::wstring& keyPath) {
    BrowserLookup lookup;
    lookup.label = registration.label;
    if (const wchar_t* policyKey = PolicyKeyOf(registration)) {
        const std::optional<unsigned long> userLevel = UserLevelHostsPolicy(policyKey);
        // User-level hosts are allowed when the policy is unset or nonzero; only an explicit 0
        // forbids them. Example: HKLM 0 forbids them whatever HKCU holds.
        lookup.userLevelAllowed = !userLevel || *userLevel != 0;
    }
    const std::string shownKey = ToNarrowShown(keyPath);
    const struct {
        HKEY root;
        REGSAM view;
        std::string where;
    } spots[] = {{HKEY_CURRENT_USER, 0, "HKCU\\" + shownKey},
                 {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "HKLM\\" + shownKey + " (32-bit view)"},
                 {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "HKLM\\" + shownKey + " (64-bit view)"}};
    // Each of the three spots is recorded, found or not, so JudgeLookup and UsedRegistration see
    // every place in the browsers' order.
    for (const auto& place : spots) {
        RegistrationSpot spot;
        spot.where = place.where;
        spot.perUser = place.root == HKEY_CURRENT_USER;
        const std::optional<std::wstring> manifest =
            ReadText(place.root, keyPath, nullptr, place.view);
        // An empty default value counts like a missing key: no manifest for that spot.
        if (manifest && !manifest->empty()) {
            spot.manifest = ToNarrowShown(*manifest);
            std::string bytes;
            // works needs an absolute manifest path, a readable manifest, a program named in it
            // and that program present on disk; a relative path is not read at all.
            if (IsAbsoluteWindowsPath(*spot.manifest) && ReadWholeFile(*manifest, bytes)) {
                const auto program = ManifestProgram(bytes, ToNarrow(*manifest));
                spot.works = program && Exists(ToWide(*program));
            }
        }
        lookup.spots.push_back(std::move(spot));
    }
    return lookup;
}

// Which registration each browser takes, and the details of that one's manifest. Returns, per
// browser label, whether a working registration for all users exists (the policies' judgement
// needs it).
std::vector<std::pair<std::string, bool>> CheckRegistrations(const std::wstring& self,
                                                             Findings& found) {
    std::vector<std::pair<std::string, bool>> machineRegistered;
    const HostDefinition& host = ThisHost();
    // Marks where this check's findings begin, so that only they get the repair advice below.
    const size_t before = found.size();
    for (const BrowserKey& registration : RegisteredBrowsers()) {
        const std::wstring keyPath = ToWide(HostKeyPath(registration, host.name));
        const std::string label = registration.label;
        const BrowserLookup lookup = LookUp(registration, keyPath);
        bool machineWorks = false;
        for (const RegistrationSpot& spot : lookup.spots) {
            // Only an HKLM spot with a manifest whose program exists counts as a working
            // registration for all users.
            machineWorks |= !spot.perUser && spot.manifest && spot.works;
        }
        machineRegistered.emplace_back(label, machineWorks);
        const Findings judged = JudgeLookup(lookup);
        found.insert(found.end(), judged.begin(), judged.end());
        const std::optional<RegistrationSpot> used = UsedRegistration(lookup);
        // Without a registration in use there is no manifest to check for this browser.
        if (!used) continue;
        const std::string& manifestPath = *used->manifest;
        if (!IsAbsoluteWindowsPath(manifestPath)) {
            found.push_back({Severity::kProblem, label + ": the registration names \"" +
                                                     manifestPath +
                                                     "\", which is not an absolute path"});
            continue;
        }
        std::string bytes;
        if (!ReadWholeFile(ToWide(manifestPath), bytes)) {
            found.push_back({Severity::kProblem, label + ": the manifest " + manifestPath +
                                                     " is missing, empty or unreadable"});
            continue;
        }
        // The manifest is checked against this host's name, the manifest's own path, this
        // executable's path and the browser's mozilla flag.
        const Findings checked = CheckManifest(
            bytes, {host.name, manifestPath, ToNarrowShown(self), registration.mozilla}, label);
        found.insert(found.end(), checked.begin(), checked.end());
    }
    // Problems with advice of their own keep it; every other problem from this check gets the
    // repair advice.
    for (size_t i = before; i < found.size(); ++i) {
        if (found[i].severity == Severity::kProblem && found[i].advice.empty()) {
            found[i].advice = kRepairAdvice;
        }
    }
    return machineRegistered;
}

std::vector<std::string> ReadPolicyList(HKEY root, const std::wstring& path) {
    std::vector<std::string> entries;
    const UniqueKey key = OpenKey(root, path);
    if (!key) return entries;
    // Values are read by index until RegEnumValueW fails, which ends the list; each entry is a
    // value's data, not its name, and values that ReadRegistryText cannot read are left out.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};
        DWORD nameUnits = 256;
        if (::RegEnumValueW(key.get(), index, name, &nameUnits, nullptr, nullptr, nullptr,
                            nullptr) != ERROR_SUCCESS) {
            break;
        }
        std::wstring text;
        if (ReadRegistryText(key.get(), name, text)) entries.push_back(ToNarrowShown(text));
    }
    return entries;
}

void CheckPolicies(const std::vector<std::pair<std::string, bool>>& machineRegistered,
                   Findings& found) {
    const size_t before = found.size();
    // HKLM first, then HKCU, each for every browser with a policy key, so one browser may get
    // findings from both hives.
    for (const auto& [root, hive] :
         {std::pair{HKEY_LOCAL_MACHINE, "HKLM\\"}, std::pair{HKEY_CURRENT_USER, "HKCU\\"}}) {
        for (const BrowserKey& registration : RegisteredBrowsers()) {
            const wchar_t* policyKey = PolicyKeyOf(registration);
            if (policyKey == nullptr) continue;
            const std::wstring keyPath = policyKey;
            NativeMessagingPolicies policies;
            policies.userLevelHosts = ReadUserLevelHosts(root, keyPath);
            policies.blocklist = ReadPolicyList(root, keyPath + L"\\NativeMessagingBlocklist");
            policies.allowlist = ReadPolicyList(root, keyPath + L"\\NativeMessagingAllowlist");
            bool machine = false;
            // The last entry with the browser's label decides; a browser absent from the list
            // counts as having no working machine registration.
            for (const auto& [label, works] : machineRegistered) {
                if (label == registration.label) machine = works;
            }
            Findings judged =
                JudgePolicies(policies, ThisHost().name, hive + ToNarrowShown(keyPath), machine);
            for (Finding& finding : judged) {
                if (finding.severity != Severity::kOk && finding.advice.empty()) {
                    finding.advice = kPolicyAdvice;
                }
            }
            found.insert(found.end(), judged.begin(), judged.end());
        }
    }
    // The OK line appears only when no hive and no browser produced any finding at all.
    if (found.size() == before) {
        found.push_back({Severity::kOk, "no Chrome or Edge policy blocks this host"});
    }
}

void CheckDaemon(Findings& found) {
    const std::wstring home = DaemonHome();
    // Without the daemon's folder nothing else about it is checked: no Java, port or probe lines
    // follow.
    if (!Exists(home)) {
        found.push_back({Severity::kWarning, "the daemon is not installed (no folder " +
                                                 ToNarrowShown(home) +
                                                 "); starting it from the extension installs it"});
        return;
    }
    found.push_back({Severity::kOk, "daemon home " + ToNarrowShown(home)});
    const std::wstring java = JavaRuntimePath();
    found.push_back(Exists(java)
                        ? Finding{Severity::kOk, "Java runtime " + ToNarrowShown(java)}
                        : Finding{Severity::kWarning, "no Java runtime at " + ToNarrowShown(java) +
                                                          "; starting the daemon installs it"});
    const std::string port = ReadDaemonPort();
    // No port means nothing to probe, so the check ends with this warning.
    if (port.empty()) {
        found.push_back({Severity::kWarning, "no daemon port in " +
                                                 ToNarrowShown(ExportedSettingsPath()) +
                                                 " (the daemon writes it when it runs)"});
        return;
    }
    found.push_back({Severity::kOk, "daemon port " + port + " (from " +
                                        ToNarrowShown(ExportedSettingsPath()) + ")"});
    // As the host itself probes it: directly, whatever proxy is set.
    const Result answered = ProbeDaemon(port, kProbeSeconds * 1000);
    // Three outcomes: an answer as the daemon (OK), something answering without the session
    // header, or no answer; both others are warnings with the cause appended.
    if (answered) {
        found.push_back({Severity::kOk, "the daemon answers on 127.0.0.1:" + port});
    } else if (answered.cause() == kNoSessionHeader) {
        found.push_back({Severity::kWarning, "something answers on 127.0.0.1:" + port +
                                                 ", but not as the daemon: " + answered.cause()});
    } else {
        found.push_back(
            {Severity::kWarning, "nothing answers on 127.0.0.1:" + port +
                                     " (the daemon is not running): " + answered.cause()});
    }
}

// The browser the hand-off brings up, as its browser step would find it.
void CheckHandOffBrowser(const std::wstring& wanted, Findings& found) {
    HandOffBrowser browser;
    browser.wanted = ToNarrow(wanted);
    BrowserTable all;
    for (const BrowserHive hive : {BrowserHive::kMachine, BrowserHive::kUser}) {
        BrowserTable listed;
        ListStartMenuBrowsersIn(hive, listed);
        // The first hive whose list holds the wanted name is kept, so the machine's list wins when
        // both have it.
        if (!browser.where && listed.count(wanted) != 0) {
            browser.where = BrowserListName(hive);
        }
        all.insert(listed.begin(), listed.end());  // the machine's name stays, as in the hand-off
        // Builds "A or B" from the list names in hive order, machine first.
        browser.searched += (browser.searched.empty() ? "" : " or ") + BrowserListName(hive);
    }
    // Counts distinct names over both lists, a name in both counted once.
    browser.registered = all.size();
    found.push_back(JudgeHandOffBrowser(browser));
}

// The command that opens a class, the user's registration first.
std::string OpenCommandOf(const std::wstring& className) {
    const std::wstring command = L"Software\\Classes\\" + className + L"\\shell\\open\\command";
    // HKCU first, so the user's own command wins; "" means neither hive has one.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (const auto text = ReadText(root, command, nullptr)) return ToNarrowShown(*text);
    }
    return "";
}

void CheckAssociation(Findings& found) {
    std::wstring torrentClass;
    // The extension's default value names its class; the first hive that has one decides, even if
    // that class has no open command.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (const auto text = ReadText(root, L"Software\\Classes\\.torrent", nullptr)) {
            torrentClass = *text;
            break;
        }
    }
    const std::string torrent = torrentClass.empty() ? "" : OpenCommandOf(torrentClass);
    const std::string magnet = OpenCommandOf(L"magnet");
    const std::string opens =
        ".torrent files open with " + (torrent.empty() ? std::string("no program") : torrent) +
        ", magnet links with " + (magnet.empty() ? std::string("no program") : magnet);
    // The verdict comes from CheckDefaultApplication, not from the commands read above; they are
    // shown whatever the verdict.
    found.push_back(
        CheckDefaultApplication()
            ? Finding{Severity::kOk, opens + ": this host"}
            : Finding{Severity::kWarning, opens + ": not this host (the extension can set it)"});

    // Windows opens what the user chose in Default apps before it looks at the classes.
    const std::string registered = ToNarrow(kRegisteredName);
    for (const ChosenType& type : ChosenTypesOfTheHost()) {
        const UserChoice choice = ReadUserChoiceOf(type);
        const std::string chosen = std::string(type.label) + ": the user's choice in Windows (" +
                                   ToNarrow(choice.keyName) + ") names the class " +
                                   ToNarrow(choice.className);
        switch (choice.holder) {
            case ChoiceHolder::kNobody:
                found.push_back({Severity::kOk, std::string(type.label) +
                                                    ": the user has made no choice in Windows' "
                                                    "Default apps, so the classes above decide"});
                break;
            case ChoiceHolder::kThisHost:
                found.push_back({Severity::kOk, chosen + ", which starts this host"});
                break;
            case ChoiceHolder::kOtherProgram:
                found.push_back(
                    {Severity::kWarning,
                     chosen +
                         " of another program, which Windows opens instead; only the user "
                         "can change it: Settings > Apps > Default apps > " +
                         registered + " (setting the association in the extension opens it)"});
                break;
        }
    }
    found.push_back(
        IsRegisteredCandidate()
            ? Finding{Severity::kOk, "registered with Windows' Default apps as \"" + registered +
                                         "\" (HKCU\\" + ToNarrow(kRegisteredApplicationsKey) + ")"}
            : Finding{Severity::kWarning,
                      "not registered with Windows' Default apps for this program (HKCU\\" +
                          ToNarrow(kRegisteredApplicationsKey) + " \"" + registered +
                          "\"); setting the association in the extension registers it"});
}

std::optional<std::string> EnvironmentVariable(const char* name) {
    std::string value = ReadEnvironment(name);
    // An empty variable counts as unset, so the built-in server is reported.
    if (value.empty()) return std::nullopt;
    return value;
}

void CheckDownloads(Findings& found) {
    const std::optional<std::string> configured = EnvironmentVariable(kDownloadServerVariable);
    const std::string server = DownloadServerBaseUrl();
    // Set and equal to the server in use means it was taken; set and different means it was
    // ignored, as the warning says.
    if (!configured) {
        found.push_back({Severity::kOk, "download server " + server + " (built in)"});
    } else if (*configured == server) {
        found.push_back({Severity::kOk,
                         "download server " + server + " (from " + kDownloadServerVariable + ")"});
    } else {
        found.push_back({Severity::kWarning, std::string(kDownloadServerVariable) +
                                                 " is not a valid server and is ignored; "
                                                 "download server " +
                                                 server + " (built in)"});
    }
    found.push_back({Severity::kOk, "transfers to " + server + " " + DescribeUserProxy(server)});
}

void ShowLog(Findings& found) {
    const std::wstring path = LogFilePath();
    std::string text;
    // A missing log path, a missing file and an unreadable one are all reported as nothing logged.
    if (path.empty() || !ReadWholeFile(path, text)) {
        found.push_back({Severity::kOk, "log " + ToNarrowShown(path) + ": nothing logged"});
        return;
    }
    found.push_back({Severity::kOk, "log " + ToNarrowShown(path) + ", its last lines:"});
    const std::string lines = LastLogLines(text, kLogLinesShown);
    size_t start = 0;
    // One finding per line of the tail; the last line needs no newline, since a missing one makes
    // end the string's length. Example: "a\nb" gives "log: a" and "log: b".
    while (start < lines.size()) {
        const size_t end = std::min(lines.find('\n', start), lines.size());
        found.push_back({Severity::kOk, "log: " + lines.substr(start, end - start)});
        start = end + 1;
    }
}

}  // namespace

void WriteReport(const std::string& report) {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    UniqueHandle console;
    // Only when the process has no standard output does it attach to the parent's console; a
    // redirected output is used as it is.
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        // CONOUT$ is the attached console's screen buffer; console closes the handle when the
        // function returns.
        console.reset(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        out = console.get();
    }
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only on a console, which gets UTF-16 through WriteConsoleW; a file
    // or pipe gets the report's narrow bytes unchanged.
    if (::GetConsoleMode(out, &mode)) {
        const std::wstring wide = ToWideShown(report);
        ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        ::WriteFile(out, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    }
}

void CheckOwnResources(Findings& found) {
    // The callback sets the flag through its last argument, which carries &hasIcon, and stops the
    // enumeration at the first icon group.
    bool hasIcon = false;
    ::EnumResourceNamesW(
        nullptr, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR found) -> BOOL {
            *reinterpret_cast<bool*>(found) = true;
            return FALSE;  // one is enough
        },
        reinterpret_cast<LONG_PTR>(&hasIcon));
    if (!hasIcon) {
        found.push_back({Severity::kWarning,
                         "this executable has no icon: .torrent files, Default apps and Apps & "
                         "features show a blank one"});
    }
    // Resource 1 of type RT_MANIFEST is where an executable's own application manifest is kept.
    if (::FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST) == nullptr) {
        found.push_back({Severity::kWarning,
                         "this executable has no application manifest: the folder dialog is "
                         "drawn unthemed and blurred, and Windows runs it as an old program"});
    }
}

bool BindCheckUpLibraries(Findings& found) {
    // Bound before any check, so that one missing is named rather than ending the report unseen.
    // Should another fail at its first call after all, that line still ends the run (standard
    // output is in text mode here, so its line end becomes CR LF as the report's do).
    OweReply("problem: a system library could not be loaded; the report ends here\n", 1);
    const size_t before = found.size();
    // Each library is bound on its own, so every one that is missing gets its own line, not only
    // the first.
    for (const char* dll : {"advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll",
                            "version.dll", "winhttp.dll"}) {
        if (!BindLibraries({dll})) {
            found.push_back({Severity::kProblem,
                             std::string(dll) + " cannot be loaded, so nothing was checked"});
        }
    }
    // The transfer libraries are tried only when all of the above were bound.
    if (found.size() == before && !BindTransferLibraries()) {
        found.push_back({Severity::kProblem,
                         "a library that transfers need cannot be loaded, so nothing was checked"});
    }
    // True only when nothing was added here; entries already in found before the call do not
    // count.
    return found.size() == before;
}

Findings CheckUp(const std::wstring& handOffBrowser) {
    Findings found;
    std::wstring self;
    GetHostExecutablePath(self);
    CheckHost(self, found);
    CheckOwnResources(found);
    found.push_back(JudgeSignature(CheckSignature(self)));
    // CheckRegistrations must run first: it hands CheckPolicies the per-browser all-users result
    // that the policies' judgement needs.
    CheckPolicies(CheckRegistrations(self, found), found);
    CheckDaemon(found);
    CheckAssociation(found);
    CheckHandOffBrowser(handOffBrowser, found);
    CheckDownloads(found);
    ShowLog(found);
    return found;
}

int RunDiagnosis(const std::wstring& handOffBrowser) {
    Findings found;
    // When binding fails, found holds only the libraries' problems, and the report shows those
    // alone.
    if (BindCheckUpLibraries(found)) found = CheckUp(handOffBrowser);
    WriteReport(FormatReport(found));
    return DiagnosisExitCode(found);
}

}  // namespace zendro
