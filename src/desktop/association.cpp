/*
 * Describes, as two fixed tables, the registry values that tie .torrent files and magnet links to
 * the host, and the values that register it as a candidate for Default apps. The same generic walk
 * either checks a table through an AssociationReader or writes it through an AssociationWriter.
 * Each walk opens a key only when the path changes, then handles that key's values in table order.
 * Separate helpers read the user's choice keys and follow the chosen class to its open command.
 * They also tell which common keys still point at the host and build the Default apps page URL.
 */
#include "desktop/association.h"

#include <cwchar>

namespace zendro {
namespace {

// Besides the table, ReadCommonKeysOfTheHost reads this key's default value to decide whether
// removal may clear it.
constexpr wchar_t kTorrentKey[] = L"Software\\Classes\\.torrent";
constexpr wchar_t kClassContentTypeKey[] = L"Software\\Classes\\Zendro Web\\Content Type";
constexpr wchar_t kClassIconKey[] = L"Software\\Classes\\Zendro Web\\DefaultIcon";
constexpr wchar_t kClassCommandKey[] = L"Software\\Classes\\Zendro Web\\shell\\open\\command";
constexpr wchar_t kMagnetKey[] = L"Software\\Classes\\Magnet";
constexpr wchar_t kMagnetIconKey[] = L"Software\\Classes\\Magnet\\DefaultIcon";
// ReadCommonKeysOfTheHost also reads this key's open command to judge whether Magnet is still the
// host's.
constexpr wchar_t kMagnetCommandKey[] = L"Software\\Classes\\Magnet\\shell\\open\\command";

constexpr wchar_t kTorrentMimeType[] = L"application/x-bittorrent";

using Data = AssociationData;
using Check = AssociationCheck;

// The class name ".torrent" points at, and the scheme key's description, are fixed texts;
// "URL Protocol" marks the scheme key as a protocol whatever it holds.
constexpr AssociationTable kAssociation = {{
    {kTorrentKey, L"", Data::kFixedText, kHostClass, Check::kCompareIfReadable},
    {kTorrentKey, L"Content Type", Data::kFixedText, kTorrentMimeType, Check::kCompareIfReadable},
    {kClassContentTypeKey, L"", Data::kFixedText, kTorrentMimeType, Check::kCompareIfReadable},
    {kClassIconKey, L"", Data::kIconText, nullptr, Check::kCompareIfReadable},
    {kClassCommandKey, L"", Data::kOpenCommandText, nullptr, Check::kCompareIfReadable},
    {kMagnetKey, L"", Data::kFixedText, L"Magnet URI", Check::kCompareIfReadable},
    {kMagnetKey, L"Content Type", Data::kFixedText, L"application/x-magnet",
     Check::kCompareIfReadable},
    {kMagnetKey, L"URL Protocol", Data::kFixedText, L"", Check::kMustBeReadable},
    {kMagnetIconKey, L"", Data::kIconText, nullptr, Check::kCompareIfReadable},
    {kMagnetCommandKey, L"", Data::kOpenCommandText, nullptr, Check::kCompareIfReadable},
}};

// Only this table writes these keys; the association table never touches them.
constexpr wchar_t kMagnetClassKey[] = L"Software\\Classes\\ZendroWebHost.Magnet";
constexpr wchar_t kMagnetClassIconKey[] = L"Software\\Classes\\ZendroWebHost.Magnet\\DefaultIcon";
constexpr wchar_t kMagnetClassCommandKey[] =
    L"Software\\Classes\\ZendroWebHost.Magnet\\shell\\open\\command";
constexpr wchar_t kOpenWithProgidsKey[] = L"Software\\Classes\\.torrent\\OpenWithProgids";
constexpr wchar_t kFileAssociationsKey[] =
    L"Software\\ZendroWebHost\\Capabilities\\FileAssociations";
constexpr wchar_t kUrlAssociationsKey[] = L"Software\\ZendroWebHost\\Capabilities\\URLAssociations";

// Every value of the registration must be there as written.
constexpr RegistrationTable kRegistration = {{
    {kMagnetClassKey, L"", Data::kFixedText, L"Magnet URI", Check::kMustMatch},
    {kMagnetClassKey, L"URL Protocol", Data::kFixedText, L"", Check::kMustMatch},
    {kMagnetClassIconKey, L"", Data::kIconText, nullptr, Check::kMustMatch},
    {kMagnetClassCommandKey, L"", Data::kOpenCommandText, nullptr, Check::kMustMatch},
    {kOpenWithProgidsKey, L"Zendro Web", Data::kFixedText, L"", Check::kMustMatch},
    {kCapabilitiesKey, L"ApplicationName", Data::kFixedText, kRegisteredName, Check::kMustMatch},
    {kCapabilitiesKey, L"ApplicationDescription", Data::kFixedText,
     L"Hands .torrent files and magnet links to the Zendro Web daemon", Check::kMustMatch},
    {kCapabilitiesKey, L"ApplicationIcon", Data::kIconText, nullptr, Check::kMustMatch},
    {kFileAssociationsKey, L".torrent", Data::kFixedText, L"Zendro Web", Check::kMustMatch},
    {kUrlAssociationsKey, L"magnet", Data::kFixedText, kMagnetClass, Check::kMustMatch},
    {kRegisteredApplicationsKey, kRegisteredName, Data::kFixedText, kCapabilitiesKey,
     Check::kMustMatch},
}};

// Order matters to callers: .torrent files first, then magnet links. The second path names the
// ProgId subkey itself, so ChosenClass reads a value also called "ProgId" inside it.
constexpr ChosenTypes kChosenTypes = {{
    {".torrent files",
     L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.torrent\\UserChoice",
     L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.torrent\\"
     L"UserChoiceLatest\\ProgId"},
    {"magnet links",
     L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\magnet\\UserChoice",
     L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\magnet\\"
     L"UserChoiceLatest\\ProgId"},
}};

// Compares path text, not pointers, so consecutive entries with equal paths share one open key. A
// path that came back after another key would simply be opened again.
bool StartsNewKey(const AssociationValue& value, const wchar_t* openKeyPath) {
    return openKeyPath == nullptr || std::wcscmp(openKeyPath, value.keyPath) != 0;
}

template <typename Table>
bool TablePointsAt(const Table& table, const std::wstring& modulePath, AssociationReader& reader,
                   TextEquality sameText) {
    // Null until the first entry, so the first entry always opens its key.
    const wchar_t* openKeyPath = nullptr;
    for (const AssociationValue& value : table) {
        if (StartsNewKey(value, openKeyPath)) {
            // A key that cannot be opened fails every check kind, kCompareIfReadable included.
            if (!reader.OpenKey(value.keyPath)) return false;
            openKeyPath = value.keyPath;
        }
        const std::optional<std::wstring> text = reader.ReadText(value.valueName);
        switch (value.check) {
            case Check::kMustBeReadable:
                if (!text) return false;
                break;
            case Check::kCompareIfReadable:
                // A missing value passes; a present one must equal the expected text, e.g. a
                // Magnet default of "magnet uri" passes under a case-insensitive sameText.
                if (text && !sameText(*text, AssociationText(value, modulePath))) return false;
                break;
            case Check::kMustMatch:
                // The registration table uses only this kind, so every value must exist and match.
                if (!text || !sameText(*text, AssociationText(value, modulePath))) return false;
                break;
        }
    }
    return true;
}

template <typename Table>
bool WriteTable(const Table& table, const std::wstring& modulePath, AssociationWriter& writer) {
    // Writes every entry whatever its check kind; fixed texts of L"" are written as empty strings,
    // not skipped.
    const wchar_t* openKeyPath = nullptr;
    for (const AssociationValue& value : table) {
        if (StartsNewKey(value, openKeyPath)) {
            if (!writer.OpenOrCreateKey(value.keyPath)) return false;
            openKeyPath = value.keyPath;
        }
        if (!writer.WriteText(value.valueName, AssociationText(value, modulePath))) return false;
    }
    return true;
}

// The class name a choice key holds, when it holds one.
std::optional<std::wstring> ChosenClass(const wchar_t* keyPath, AssociationReader& reader) {
    // An unopenable key and an unreadable or empty ProgId all count as no choice, so the caller
    // falls back to the older key.
    if (!reader.OpenKey(keyPath)) return std::nullopt;
    std::optional<std::wstring> progId = reader.ReadText(L"ProgId");
    if (progId && progId->empty()) return std::nullopt;
    return progId;
}

}  // namespace

// For C:\Z\z.exe this gives "C:\Z\z.exe",0 with the quotes included.
std::wstring IconText(const std::wstring& modulePath) { return L"\"" + modulePath + L"\",0"; }

std::wstring OpenCommandText(const std::wstring& modulePath) {
    return L"\"" + modulePath + L"\" \"%1\"";
}

const AssociationTable& AssociationValues() { return kAssociation; }

std::wstring AssociationText(const AssociationValue& value, const std::wstring& modulePath) {
    switch (value.data) {
        case Data::kIconText:
            return IconText(modulePath);
        case Data::kOpenCommandText:
            return OpenCommandText(modulePath);
        case Data::kFixedText:
            break;
    }
    // The tables give a null fixedText only to icon and command entries, so for their entries this
    // line always gets real text.
    return value.fixedText;
}

const RegistrationTable& RegistrationValues() { return kRegistration; }

const ChosenTypes& ChosenTypesOfTheHost() { return kChosenTypes; }

bool AssociationPointsAt(const std::wstring& modulePath, AssociationReader& reader,
                         TextEquality sameText) {
    return TablePointsAt(kAssociation, modulePath, reader, sameText);
}

bool RegistrationPointsAt(const std::wstring& modulePath, AssociationReader& reader,
                          TextEquality sameText) {
    return TablePointsAt(kRegistration, modulePath, reader, sameText);
}

bool WriteAssociation(const std::wstring& modulePath, AssociationWriter& writer) {
    return WriteTable(kAssociation, modulePath, writer);
}

bool WriteRegistration(const std::wstring& modulePath, AssociationWriter& writer) {
    return WriteTable(kRegistration, modulePath, writer);
}

std::optional<std::wstring> CommandExecutable(const std::wstring& command) {
    // Leading blanks are skipped; a command of only blanks or of no characters gives nothing.
    const size_t start = command.find_first_not_of(L' ');
    if (start == std::wstring::npos) return std::nullopt;
    if (command[start] == L'"') {
        const size_t end = command.find(L'"', start + 1);
        if (end == std::wstring::npos) return std::nullopt;
        // "\"C:\\a b\\z.exe\" \"%1\"" gives C:\a b\z.exe, blank kept. A pair of empty quotes gives
        // an empty string, which ReadUserChoice treats as another program.
        return command.substr(start + 1, end - start - 1);
    }
    // With no blank after the name, find gives npos and substr takes the rest: "z.exe" gives
    // z.exe, "z.exe %1" also gives z.exe.
    return command.substr(start, command.find(L' ', start) - start);
}

UserChoice ReadUserChoice(const ChosenType& type, const std::wstring& modulePath,
                          AssociationReader& reader, TextEquality sameText) {
    UserChoice choice;
    // The newer key is tried first; the older one is read only when the newer one yields no class.
    const wchar_t* keyPath = type.newChoiceKey;
    std::optional<std::wstring> chosen = ChosenClass(keyPath, reader);
    if (!chosen) {
        keyPath = type.choiceKey;
        chosen = ChosenClass(keyPath, reader);
    }
    if (!chosen) return choice;
    // keyName records the key that actually yielded the class, older or newer.
    choice.keyName = std::wstring(L"HKCU\\") + keyPath;
    choice.className = *chosen;
    const std::wstring commandKey =
        std::wstring(kClassesKey) + L"\\" + *chosen + L"\\shell\\open\\command";
    std::optional<std::wstring> executable;
    if (reader.OpenKey(commandKey.c_str())) {
        if (const std::optional<std::wstring> command = reader.ReadText(L"")) {
            executable = CommandExecutable(*command);
        }
    }
    // A class whose command is missing, unreadable or unquoted-empty falls to kOtherProgram, as
    // does a command that starts any other executable.
    choice.holder = executable && !executable->empty() && sameText(*executable, modulePath)
                        ? ChoiceHolder::kThisHost
                        : ChoiceHolder::kOtherProgram;
    return choice;
}

CommonKeysOfTheHost ReadCommonKeysOfTheHost(const std::wstring& modulePath,
                                            AssociationReader& reader, TextEquality sameText) {
    CommonKeysOfTheHost ours;
    if (reader.OpenKey(kTorrentKey)) {
        const std::optional<std::wstring> className = reader.ReadText(L"");
        // Only the default value decides; other values under .torrent do not count.
        ours.torrent = className && sameText(*className, kHostClass);
    }
    if (reader.OpenKey(kMagnetCommandKey)) {
        const std::optional<std::wstring> command = reader.ReadText(L"");
        const std::optional<std::wstring> executable =
            command ? CommandExecutable(*command) : std::nullopt;
        // An empty modulePath keeps magnet false, so the host never claims a Magnet key whose
        // command it cannot compare.
        ours.magnet = executable && !modulePath.empty() && sameText(*executable, modulePath);
    }
    return ours;
}

std::string DefaultAppsPageUrl(const std::string& registeredName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "ms-settings:defaultapps?registeredAppUser=";
    for (const char c : registeredName) {
        // The unsigned cast keeps bytes above 0x7F positive, so the two nibble indexes stay within
        // 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            url += c;
        } else {
            // Each byte becomes three characters: a space gives %20, so "Zendro Web Host" becomes
            // Zendro%20Web%20Host. UTF-8 bytes are encoded one by one, e.g. é gives %C3%A9.
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xf];
        }
    }
    return url;
}

}  // namespace zendro
