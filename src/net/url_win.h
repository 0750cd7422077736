#pragma once

#include <string>

#include "net/http.h"

namespace zendro {

// `url` in its parts as libcurl reads it; false when libcurl cannot read it.
bool SplitUrl(const std::string& url, UrlParts& parts);

// The absolute URL that a redirect's `location` (absolute or relative) names from `from`; empty
// when libcurl cannot read either.
std::string ResolveLocation(const std::string& from, const std::string& location);

}  // namespace zendro
