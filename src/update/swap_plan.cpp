/*
 * Turns the swap into data and checks that need no Windows calls. PlanSwap derives every path and
 * rename from the program's path, and DescribeSwapStep names each step for the log.
 * HealthCheckRequest and IsHealthyReply build and judge the native messaging exchange, and
 * DeclaresDocumentType screens a manifest's text before any parser sees it. The functions share no
 * state and may be called in any order.
 */
#include "update/swap_plan.h"

#include <cstdint>
#include <utility>

#include "base/json.h"

namespace zendro {

const char* DescribeSwapStep(SwapStep step) {
    switch (step) {
        case SwapStep::kCreateStaged:
            return "staging the new program beside the installed one";
        case SwapStep::kWriteStaged:
            return "writing the staged program";
        case SwapStep::kFlushStaged:
            return "flushing the staged program to disk";
        case SwapStep::kCloseStaged:
            return "closing the staged program";
        case SwapStep::kRecheckStaged:
            return "checking the staged program again";
        case SwapStep::kHealthCheck:
            return "the staged program's health check";
        case SwapStep::kRemovePrevious:
            return "removing the previous .old file";
        case SwapStep::kMoveAside:
            return "moving the running program aside";
        case SwapStep::kMoveIn:
            return "moving the new program into place";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "the swap";
}

SwapPlan PlanSwap(const std::wstring& program) {
    SwapPlan plan;
    plan.staged = program + kStagedSuffix;
    plan.previous = program + kPreviousSuffix;
    plan.aside = {program, plan.previous};
    plan.in = {plan.staged, program};
    // For program C:\a\h.exe this gives staged C:\a\h.exe.staged and previous C:\a\h.exe.old, and
    // back is aside reversed. All three renames keep writeThrough at its default of true.
    plan.back = {plan.previous, program};
    return plan;
}

std::string HealthCheckRequest() {
    const std::string body = R"({"text":"CheckNativeMessagingHost"})";
    std::string frame(4, '\0');
    // The length prefix is little-endian: a 300-byte body would give the bytes 2C 01 00 00.
    for (size_t i = 0; i < 4; ++i) frame[i] = static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    return frame + body;
}

bool IsHealthyReply(std::string_view output) {
    if (output.size() < 4) return false;
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i) {
        length |= static_cast<uint32_t>(static_cast<unsigned char>(output[i])) << (8 * i);
    }
    // For {"text":"1"} the prefix must read 12 and the output must be exactly 16 bytes. The size
    // is at least 4 here, so the subtraction cannot wrap.
    if (output.size() - 4 != length) return false;  // one frame, nothing before or after
    Json::Value reply;
    // Extra members, a non-string text, or text such as "1 " are all refused; only the exact
    // string "1" passes.
    if (!ParseJson(std::string(output.substr(4)), reply) || !reply.isObject() ||
        reply.size() != 1 || !reply.isMember("text") || !reply["text"].isString()) {
        return false;
    }
    return reply["text"].asString() == "1";
}

bool DeclaresDocumentType(std::string_view manifest) {
    // Comments and CDATA sections are passed over whole: what they hold is no markup.
    constexpr std::pair<std::string_view, std::string_view> kPassedOver[] = {{"<!--", "-->"},
                                                                             {"<![CDATA[", "]]>"}};
    size_t at = manifest.find("<!");
    while (at != std::string_view::npos) {
        const std::string_view rest = manifest.substr(at);
        size_t end = std::string_view::npos;
        for (const auto& [open, close] : kPassedOver) {
            // A prefix that matches but has no closer leaves end at npos. An unterminated comment
            // therefore counts as a declaration.
            if (rest.substr(0, open.size()) == open) end = rest.find(close, open.size());
            if (end != std::string_view::npos) {
                end += close.size();
                break;
            }
        }
        if (end == std::string_view::npos) return true;
        // at + end lies just past the closer. For "<!-- a --><x/>" end is 10, the search resumes
        // at 10 and finds nothing, and the result is false.
        at = manifest.find("<!", at + end);
    }
    return false;
}

}  // namespace zendro
