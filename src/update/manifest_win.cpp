/*
 * Reads the host package URL and version from the update manifest's XML through MSXML's COM
 * DOMDocument. The document is created and run, validation, external resources and document types
 * are turned off, and then the ANSI text is converted to a BSTR and loaded. Two XPath selections
 * read /cpupdate/hosturl and /cpupdate/hostver, and their text is converted back to the ANSI code
 * page. Any failure returns early and leaves the outputs as they were. hostUrl is written before
 * the version is looked up, so a manifest with a URL but no version sets only hostUrl.
 */
#include "update/manifest_win.h"

#include <climits>
#include <optional>
#include <windows.h>
#include <msxml2.h>
#include <ole2.h>

#include "win/owners_win.h"

namespace zendro {
namespace {

// mingw-w64 links neither of these: the published values of MSXML's DOMDocument and its interface.
constexpr CLSID kDomDocumentClsid = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kXmlDomDocumentIid = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kXmlDomDocument2Iid = {
    0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// No document type, no external resource, where the parser has these settings (MSXML 3 takes
// "ProhibitDTD"; Wine's MSXML ignores some of them). The caller refuses a document type before
// parsing in any case.
void ForbidDocumentTypes(IXMLDOMDocument* document) {
    // These two settings exist on the basic interface; ProhibitDTD needs IXMLDOMDocument2.
    document->put_validateOnParse(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    ComPtr<IXMLDOMDocument2> settings;
    // A parser without IXMLDOMDocument2 keeps only the two settings above.
    if (FAILED(document->QueryInterface(kXmlDomDocument2Iid,
                                        reinterpret_cast<void**>(settings.put()))) ||
        !settings) {
        return;
    }
    UniqueBstr name(SysAllocString(L"ProhibitDTD"));
    if (!name) return;
    VARIANT prohibit;
    VariantInit(&prohibit);
    prohibit.vt = VT_BOOL;
    prohibit.boolVal = VARIANT_TRUE;
    settings.get()->setProperty(name.get(), prohibit);
}

UniqueBstr AnsiToBstr(const std::string& text) {
    // The conversion functions take an int length, so text longer than INT_MAX cannot be
    // converted.
    if (text.size() > INT_MAX) return UniqueBstr();
    const int length = static_cast<int>(text.size());
    // Called first with no buffer, it returns how many UTF-16 units the text needs.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    // Empty text gives `needed` 0 and goes on to an allocated empty BSTR, not a null one.
    if (needed <= 0 && length != 0) return UniqueBstr();
    // With a null source, SysAllocStringLen allocates `needed` units plus a terminator without
    // filling them.
    UniqueBstr converted(SysAllocStringLen(nullptr, static_cast<UINT>(needed)));
    if (!converted) return converted;
    if (needed > 0 &&
        MultiByteToWideChar(CP_ACP, 0, text.data(), length, converted.get(), needed) != needed) {
        return UniqueBstr();
    }
    return converted;
}

std::string BstrToAnsi(BSTR text) {
    const UINT length = SysStringLen(text);
    // Empty text, and text too long for the int length, both give an empty string, the same as a
    // node with no text.
    if (length == 0 || length > INT_MAX) return {};
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
    if (needed <= 0) return {};
    std::string converted(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), converted.data(), needed,
                            nullptr, nullptr) != needed) {
        return {};
    }
    return converted;
}

ComPtr<IXMLDOMDocument> CreateDomDocument() {
    ComPtr<IUnknown> unknown;
    if (FAILED(CoCreateInstance(kDomDocumentClsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(unknown.put())))) {
        return {};
    }
    ComPtr<IXMLDOMDocument> document;
    // OleRun puts the object into its running state before IXMLDOMDocument is asked for.
    if (FAILED(OleRun(unknown.get())) ||
        FAILED(unknown.get()->QueryInterface(kXmlDomDocumentIid,
                                             reinterpret_cast<void**>(document.put())))) {
        return {};
    }
    return document;
}

// The text of the first node that `path` selects; nothing when there is none or a call fails.
std::optional<std::string> SelectText(IXMLDOMDocument* document, const wchar_t* path) {
    UniqueBstr query(SysAllocString(path));
    if (!query) return std::nullopt;
    ComPtr<IXMLDOMNode> node;
    // selectSingleNode returns S_FALSE when nothing matches, so only S_OK with a node counts.
    if (document->selectSingleNode(query.get(), node.put()) != S_OK || !node) return std::nullopt;
    UniqueBstr text;
    if (FAILED(node.get()->get_text(text.put()))) return std::nullopt;
    return BstrToAnsi(text.get());
}

}  // namespace

void ParseUpdateManifest(const std::string& manifestText, std::string& hostUrl,
                         std::string& hostVersion) {
    CoInitialize(nullptr);  // stays initialised for the rest of the run
    const ComPtr<IXMLDOMDocument> document = CreateDomDocument();
    if (!document) return;
    ForbidDocumentTypes(document.get());

    UniqueBstr xml = AnsiToBstr(manifestText);
    if (!xml) return;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A parse error can return a success code with `loaded` false, so both are checked.
    if (FAILED(document.get()->loadXML(xml.get(), &loaded)) || loaded != VARIANT_TRUE) return;

    std::optional<std::string> url = SelectText(document.get(), L"/cpupdate/hosturl");
    if (!url) return;
    // hostUrl is set here even if the version lookup below fails.
    hostUrl = std::move(*url);
    std::optional<std::string> version = SelectText(document.get(), L"/cpupdate/hostver");
    if (!version) return;
    hostVersion = std::move(*version);
}

}  // namespace zendro
