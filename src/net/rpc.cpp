/*
 * Builds the JSON bodies of the daemon's "torrent-add" call, naming a torrent either by its raw
 * metainfo bytes (Base64-encoded here) or by a link, gives the RPC URL beneath the daemon's root,
 * and judges whether a reply reports success.
 */
#include "net/rpc.h"

#include "base/json.h"
#include "net/http.h"

namespace zendro {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `jsonString` is pasted in as raw JSON, so callers must pass a complete, already quoted and
// escaped literal.
std::string BuildTorrentAdd(const char* member, const std::string& jsonString) {
    return std::string("{\"arguments\":{\"") + member + "\":" + jsonString +
           "},\"method\":\"torrent-add\"}";
}

}  // namespace

std::string EncodeBase64(const unsigned char* bytes, size_t length) {
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    // Each whole group of three bytes yields four characters: "Man" is 0x4D616E, giving "TWFu".
    for (; i + 3 <= length; i += 3) {
        const unsigned group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        text += kBase64Alphabet[group >> 18 & 0x3F];
        text += kBase64Alphabet[group >> 12 & 0x3F];
        text += kBase64Alphabet[group >> 6 & 0x3F];
        text += kBase64Alphabet[group & 0x3F];
    }
    // One leftover byte yields two characters and "==", two yield three and "=": "M" is 0x4D0000,
    // giving "TQ==".
    const size_t remainder = length - i;
    if (remainder > 0) {
        const unsigned group = bytes[i] << 16 | (remainder == 2 ? bytes[i + 1] << 8 : 0);
        text += kBase64Alphabet[group >> 18 & 0x3F];
        text += kBase64Alphabet[group >> 12 & 0x3F];
        text += remainder == 2 ? kBase64Alphabet[group >> 6 & 0x3F] : '=';
        text += '=';
    }
    return text;
}

std::string BuildTorrentAddByMetainfo(const unsigned char* bytes, size_t length) {
    // Base64 output holds no quote or backslash, so plain quotes make it a valid JSON string.
    return BuildTorrentAdd("metainfo", "\"" + EncodeBase64(bytes, length) + "\"");
}

std::string BuildTorrentAddByFilename(const std::string& utf8Link) {
    return BuildTorrentAdd("filename", JsonStringLiteral(utf8Link));
}

std::string RpcEndpoint(const std::string& port) {
    return DaemonRootUrl(port) + "/transmission/rpc";
}

bool JudgeRpcReply(const std::string& reply, const std::string& body) {
    Json::Value root;
    // A reply that is not JSON counts as accepted only for the kSessionGetBody request.
    if (!ParseJson(reply, root)) return body == kSessionGetBody;
    // A "result" that is a number, an array or an object is no "success".
    return ReadTextMember(root, "result") == std::optional<std::string>("success");
}

}  // namespace zendro
