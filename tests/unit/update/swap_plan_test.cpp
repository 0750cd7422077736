/*
 * Tests pin four things: the order of the update swap steps in kSwapSteps, the paths and
 * write-through renames PlanSwap derives from the program's path, the framed health-check request
 * and the one reply counted as healthy, and the check that rejects update documents carrying
 * markup declarations.
 */
#include "update/swap_plan.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace zendro {
namespace {

// Index of the step in kSwapSteps; a step that is absent gives the array size.
size_t Position(SwapStep step) {
    return static_cast<size_t>(std::find(std::begin(kSwapSteps), std::end(kSwapSteps), step) -
                               std::begin(kSwapSteps));
}

// A power cut must find the staged data on disk before any rename can point the program's name
// at it, and the program must have started before it replaces the host.
TEST(SwapSteps, FlushCloseRecheckAndHealthCheckComeBeforeAnyRename) {
    // These strict comparisons chain, so each step must come before every later step in the list.
    EXPECT_LT(Position(SwapStep::kWriteStaged), Position(SwapStep::kFlushStaged));
    EXPECT_LT(Position(SwapStep::kFlushStaged), Position(SwapStep::kCloseStaged));
    EXPECT_LT(Position(SwapStep::kCloseStaged), Position(SwapStep::kRecheckStaged));
    EXPECT_LT(Position(SwapStep::kRecheckStaged), Position(SwapStep::kHealthCheck));
    EXPECT_LT(Position(SwapStep::kHealthCheck), Position(SwapStep::kMoveAside));
    // The two renames are the last steps and follow each other directly.
    EXPECT_EQ(Position(SwapStep::kMoveAside) + 1, Position(SwapStep::kMoveIn));
    // kMoveIn is therefore the final step.
    EXPECT_EQ(Position(SwapStep::kMoveIn) + 1, std::size(kSwapSteps));
}

TEST(PlanSwap, StagesBesideTheProgramAndRenamesWriteThroughOnly) {
    // Path with the extended-length prefix; the suffixes are appended to the whole string, so the
    // prefix carries over to the staged and old names.
    const std::wstring program =
        L"\\\\?\\C:\\Users\\u\\AppData\\Local\\Programs\\Z\\ZendroWebHost.exe";
    const SwapPlan plan = PlanSwap(program);
    EXPECT_EQ(plan.staged, program + L".staged");  // same folder: a rename, never a copy
    EXPECT_EQ(plan.previous, program + L".old");
    // All three renames, including the rollback one, must write through.
    for (const Rename* rename : {&plan.aside, &plan.in, &plan.back}) {
        EXPECT_TRUE(rename->writeThrough);
    }
    EXPECT_EQ(plan.aside.from, program);
    EXPECT_EQ(plan.aside.to, plan.previous);
    EXPECT_EQ(plan.in.from, plan.staged);
    EXPECT_EQ(plan.in.to, program);
    EXPECT_EQ(plan.back.from, plan.aside.to);  // undoes the first rename exactly
    EXPECT_EQ(plan.back.to, plan.aside.from);
}

TEST(HealthCheck, OnlyOneFrameSayingOneIsHealthy) {
    const std::string request = HealthCheckRequest();
    // A four-byte length prefix, low byte first, then the JSON; 0x23 is 35, the length of the JSON
    // text.
    EXPECT_EQ(request, std::string("\x23\0\0\0", 4) + R"({"text":"CheckNativeMessagingHost"})");

    // Builds a frame with the length in the low byte only, so it suits bodies under 256 bytes.
    const auto frame = [](const std::string& body) {
        return std::string(1, static_cast<char>(body.size())) + std::string(3, '\0') + body;
    };
    EXPECT_TRUE(IsHealthyReply(frame(R"({"text":"1"})")));
    EXPECT_TRUE(IsHealthyReply(frame(R"({"text": "1"})")));
    // The output counts as healthy only if it is one complete frame holding a JSON object whose
    // sole member is text set to the string "1". A number, a boolean, an extra member, an array,
    // text that is not JSON, two frames, a cut frame or leading bytes all fail.
    for (const std::string& output :
         {std::string(), frame(R"({"text":"0"})"), frame(R"({"text":1})"),
          frame(R"({"text":true})"), frame(R"({"text":"1","more":2})"), frame(R"(["1"])"),
          frame("not json"), frame(R"({"text":"1"})") + frame(R"({"text":"1"})"),
          frame(R"({"text":"1"})").substr(0, 10), "junk" + frame(R"({"text":"1"})"),
          frame(R"({"text":"parse message failed"})")}) {
        EXPECT_FALSE(IsHealthyReply(output)) << output;
    }
}

// Any "<!" outside a closed comment or CDATA section counts as a declaration, so an unclosed
// comment or a bare "<!" is treated as one too.
TEST(DeclaresDocumentType, AnyMarkupDeclarationButCommentsAndCdata) {
    for (const char* text :
         {"<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY a \"aaaa\">]><cpupdate>&a;</cpupdate>",
          "<!DOCTYPE cpupdate SYSTEM \"http://127.0.0.1/x.dtd\"><cpupdate/>", "<!doctype x><x/>",
          "<!ENTITY x \"y\">", "<cpupdate><!-- ok --><!ELEMENT x ANY></cpupdate>", "<!",
          "<!-- never closed <cpupdate/>", "a <! b"}) {
        EXPECT_TRUE(DeclaresDocumentType(text)) << text;
    }
    for (const char* text : {"", "<cpupdate><hosturl>u</hosturl></cpupdate>",
                             "<?xml version=\"1.0\"?><!-- <!- --><cpupdate/>",
                             "<cpupdate><![CDATA[a<!b]]><!----></cpupdate>"}) {
        EXPECT_FALSE(DeclaresDocumentType(text)) << text;
    }
}

}  // namespace
}  // namespace zendro
