/*
 * Wraps libcurl's URL API to split a URL into UrlParts and to resolve a redirect target against
 * the URL it came from. Each call makes its own CURLU handle, owned by UniqueCurlUrl, and every
 * string libcurl hands back is owned by UniqueCurlText.
 */
#include "net/url_win.h"

#include <cstdlib>

#include "net/curl_owners_win.h"

namespace zendro {
namespace {

// A part of the parsed URL; an absent one (no user, no query) is empty.
bool GetPart(CURLU* url, CURLUPart part, unsigned flags, std::string& text) {
    // Frees the string that libcurl allocates for the part.
    UniqueCurlText value;
    const CURLUcode code = curl_url_get(url, part, value.put(), flags);
    if (code == CURLUE_OK) {
        text = value.get();
        return true;
    }
    text.clear();
    // Only a missing user, password or query counts as empty. Any other error, such as a missing
    // host, fails the whole split.
    return code == CURLUE_NO_USER || code == CURLUE_NO_PASSWORD || code == CURLUE_NO_QUERY;
}

}  // namespace

bool SplitUrl(const std::string& url, UrlParts& parts) {
    UniqueCurlUrl parsed(curl_url());
    // A failed allocation or an unreadable URL returns false and leaves `parts` as it was.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    UrlParts read;
    std::string port;
    if (!GetPart(parsed.get(), CURLUPART_SCHEME, 0, read.scheme) ||
        !GetPart(parsed.get(), CURLUPART_USER, 0, read.user) ||
        !GetPart(parsed.get(), CURLUPART_PASSWORD, 0, read.password) ||
        !GetPart(parsed.get(), CURLUPART_HOST, 0, read.host) ||
        !GetPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, port) ||
        !GetPart(parsed.get(), CURLUPART_PATH, 0, read.path) ||
        !GetPart(parsed.get(), CURLUPART_QUERY, 0, read.query)) {
        return false;
    }
    // strtol yields 0 for text with no leading digits.
    read.port = std::strtol(port.c_str(), nullptr, 10);
    // `parts` is assigned only once every part was read, so a failure never leaves it half-filled.
    parts = std::move(read);
    return true;
}

std::string ResolveLocation(const std::string& from, const std::string& location) {
    UniqueCurlUrl parsed(curl_url());
    // Set over the URL already there, a relative location is resolved against it.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    UniqueCurlText resolved;
    // libcurl returns the result in its own normalised form.
    if (curl_url_get(parsed.get(), CURLUPART_URL, resolved.put(), 0) != CURLUE_OK) return {};
    return resolved.get();
}

}  // namespace zendro
