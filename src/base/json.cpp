/*
 * Wraps JsonCpp for the rest of the program: parsing that reports failure instead of throwing,
 * reading one member as text, and building a quoted JSON string by hand. The three functions share
 * no state and may be called in any order.
 */
#include "base/json.h"

#include <cstdio>
#include <exception>

namespace zendro {

bool ParseJson(const std::string& text, Json::Value& root) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    try {
        Json::Reader reader;
        return reader.parse(text, root);
    } catch (const std::exception&) {
        return false;
    }
#pragma GCC diagnostic pop
}

std::optional<std::string> ReadTextMember(const Json::Value& object, const char* name) {
    if (!object.isObject()) return std::nullopt;
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    if (member == nullptr) return std::nullopt;
    if (member->isString()) return member->asString();
    if (member->isBool()) return member->asBool() ? "true" : "false";
    return std::nullopt;
}

std::string JsonStringLiteral(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        const unsigned char unit = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (unit < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unit);
            literal += escaped;
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

}  // namespace zendro
