/*
 * Unit tests pin how minisign-format public keys and signatures are read and checked. Key text
 * goes through ParseTrustedKeys and signature text through ParseSignatureFile. FindSigner then
 * picks the key, and VerifySignature checks the FileHasher digest together with the file name the
 * trusted comment must carry. Further tests cover the pieces that verdict rests on: the trusted
 * comment alone, its timestamp field, clamping remembered signing times against the clock, taking
 * the signed file's name from a download URL, and the line rules of the key file.
 */
#include "net/trust.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"

namespace zendro {
namespace {

// Made by Debian's minisign 0.11 (`minisign -G -W`, then `minisign -S -m hello.txt` over
// "hello\n", its default trusted comment, and once more with `-t 'my comment'`); only the public
// half was kept. The e2e tests sign afresh; these pin the text forms.
constexpr char kKeyLine[] = "RWRRycBBb1Xe9QPRzKHyDLgtvNK7T+ZucRjcOKO5mh0pzVRAk0M+3iG4";
// A two-line public key file: the untrusted comment line, then the key line.
const std::string kPub =
    std::string("untrusted comment: minisign public key F5DE556F41C0C951\n") + kKeyLine + "\n";
// The default trusted comment: tab-separated fields that SignatureTimestamp and
// TrustedCommentNamesFile read one by one.
constexpr char kComment[] = "timestamp:1796843844\tfile:hello.txt\thashed";
// Shared by kSig and kCustomSig, so the two files differ only in the trusted comment and in the
// global signature that covers it.
const std::string kSignatureLine =
    "RURRycBBb1Xe9eEXZ5CTQxfnw9Ta8ZvWwqqQaULJu3bJkngk8piI3ohPrGxROvopOrBw3X0CDqR6oH4epjBImiAnWD1Q"
    "WlE1EQM=\n";
// Four lines in order: untrusted comment, signature over the file, trusted comment, then the
// global signature over the trusted comment.
const std::string kSig =
    "untrusted comment: signature from minisign secret key\n" + kSignatureLine +
    "trusted comment: " + kComment + "\n" +
    "JiMUUD3jaVjzxWZUxOLL6mYXG4jCDCl3CqS4BsV6y6AsJD3TtiW1P0Oe+2Tl6w0dGiagJZbO52yBht/F/QPZCg==\n";
// The file signature here is valid, but the trusted comment has no file field, so tests can show
// that a good signature is still refused.
const std::string kCustomSig =
    "untrusted comment: signature from minisign secret key\n" + kSignatureLine +
    "trusted comment: my comment\n"
    "m7t4KolGxtCq46mjhKQMdgLKIPCG0/8mK6MO4zlPQCrzQBGrjQaO32Ynp9EpLHcGjQ+jpa/8/bsLGsfxIiQiCA==\n";

// Returns a changed copy, so each bad input is built inline without touching the shared constants.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    ReplaceAll(text, from, to);
    return text;
}

// Runs the whole path and returns false at the first step that fails, so each bad input only needs
// to break one step; the short-circuit tests signer for null before it is dereferenced.
bool VerifiesHello(const std::string& sig, std::string_view fileName = "hello.txt") {
    const TrustedKeys keys = ParseTrustedKeys(kPub);
    Signature signature;
    if (!ParseSignatureFile(sig, signature)) return false;
    const PublicKey* signer = FindSigner(keys, signature);
    FileHasher hasher;
    // The exact six bytes the fixture signed; the terminating NUL is left out.
    hasher.Update(reinterpret_cast<const unsigned char*>("hello\n"), 6);
    return signer != nullptr && VerifySignature(*signer, signature, hasher.Finish(), fileName);
}

TEST(ParseSignatureFile, TakesMinisignsFourLinesInTheirPrehashedFormOnly) {
    // CRLF endings must verify like LF, and the last newline may be missing in either form.
    const std::string crlf = Replaced(kSig, "\n", "\r\n");
    for (const std::string& good :
         {kSig, crlf, kSig.substr(0, kSig.size() - 1), crlf.substr(0, crlf.size() - 1)}) {
        EXPECT_TRUE(VerifiesHello(good)) << good;
    }
    // Each bad input changes one thing: emptiness, a missing trusted comment, an extra blank line,
    // the signature's algorithm marker, a missing space after a label, control characters in the
    // comment, non-canonical base64, a leading space, or a comment grown past
    // kMaxSignatureFileBytes.
    for (const std::string& bad :
         {std::string(), kSig.substr(0, kSig.find("trusted comment: t")), kSig + "\n",
          Replaced(kSig, "\nRURR", "\nRWRR"),  // legacy "Ed": the file itself was signed
          Replaced(kSig, "untrusted comment: s", "untrusted comment:s"),
          Replaced(kSig, "trusted comment: t", "trusted comment:t"),
          Replaced(kSig, "\thashed", "\rhashed"),
          Replaced(kSig, "\thashed", std::string("\0hashed", 7)),
          Replaced(kSig, "EQM=", "EQN="),  // stray bits after the last byte
          Replaced(kSig, "EQM=", "EQM=="), Replaced(kSig, "\nRURR", "\n RURR"),
          Replaced(kSig, "Cg==\n", "Cg=\n"),
          Replaced(kSig, "hashed", std::string(kMaxSignatureFileBytes, 'c'))}) {
        EXPECT_FALSE(VerifiesHello(bad)) << bad;
    }
}

TEST(VerifySignature, HoldsOnlyForTheFileItsTrustedCommentNames) {
    EXPECT_TRUE(VerifiesHello(kSig, "hello.txt"));
    // The name is compared byte for byte, so case, a suffix, a trailing space or an empty name all
    // fail.
    for (const char* other : {"Hello.txt", "hello.txt.minisig", "hello", "hello.txt ", ""}) {
        EXPECT_FALSE(VerifiesHello(kSig, other)) << other;
    }
    // Signed as it is, but it names no file, so it stands for none.
    EXPECT_FALSE(VerifiesHello(kCustomSig, "hello.txt"));
    // Even the comment's own text fails as a name, because no "file:" field names it.
    EXPECT_FALSE(VerifiesHello(kCustomSig, "my comment"));
}

// What is checked before the file is fetched: the global signature and the file it names.
TEST(VerifyTrustedComment, NeedsTheGenuineCommentNamingTheFile) {
    // VerifyTrustedComment needs only the key, the global signature and the comment, no file
    // bytes.
    const TrustedKeys keys = ParseTrustedKeys(kPub);
    Signature signature;
    ASSERT_TRUE(ParseSignatureFile(kSig, signature));
    EXPECT_TRUE(VerifyTrustedComment(keys.keys[0], signature, "hello.txt"));
    EXPECT_FALSE(VerifyTrustedComment(keys.keys[0], signature, "other.txt"));
    // Rewriting the comment to name other.txt breaks the global signature, so the name can only
    // come from the signed comment.
    Signature renamed = signature;
    ReplaceAll(renamed.trustedComment, "hello.txt", "other.txt");
    EXPECT_FALSE(VerifyTrustedComment(keys.keys[0], renamed, "other.txt"));
}

TEST(SignatureTimestamp, IsTheEarliestTimestampFieldOrZero) {
    // The field must be "timestamp:" in exactly that case followed by decimal digits only.
    // Overflow past UINT64_MAX, an empty value, a sign, a space or trailing text each give 0. With
    // several fields the smallest wins, but one bad field makes the whole result 0.
    for (const auto& [comment, seconds] : {
             std::pair<const char*, uint64_t>{kComment, 1796843844},
             {"file:a.zip\ttimestamp:7", 7},
             {"timestamp:9\ttimestamp:8", 8},
             {"timestamp:18446744073709551615", UINT64_MAX},
             {"timestamp:18446744073709551616", 0},
             {"timestamp:", 0},
             {"timestamp:12x", 0},
             {"timestamp:-1", 0},
             {"timestamp: 5", 0},
             {"timestamp:5\ttimestamp:x", 0},
             {"Timestamp:5", 0},
             {"my comment", 0},
         }) {
        EXPECT_EQ(SignatureTimestamp(comment), seconds) << comment;
    }
}

// A release signed with a clock decades ahead is remembered a day past the clock at most, so a
// later genuine release is accepted again; an older one is still a rollback.
TEST(BoundedSignatureTime, KeepsRememberedTimesWithinADayOfTheClock) {
    const uint64_t now = 1796843844;
    const uint64_t in2100 = 4102444800;
    // A time far ahead of the clock is clamped to now plus kSignatureClockSlackSeconds.
    const uint64_t remembered = BoundedSignatureTime(in2100, now);
    EXPECT_EQ(remembered, now + kSignatureClockSlackSeconds);
    // A release signed later than the clamped time is not a rollback.
    EXPECT_FALSE(IsRollback(remembered, now + 2 * kSignatureClockSlackSeconds));
    // A release signed one second before now is older than the clamped value, so it counts as a
    // rollback.
    EXPECT_TRUE(IsRollback(BoundedSignatureTime(in2100, now), now - 1));
    EXPECT_EQ(BoundedSignatureTime(now - 5, now), now - 5);
    // Left unchanged, so the slack is at least 3600 seconds.
    EXPECT_EQ(BoundedSignatureTime(now + 3600, now), now + 3600);  // a clock that runs behind
    // now plus the slack would overflow here; the result saturates at UINT64_MAX instead of
    // wrapping to a small value.
    EXPECT_EQ(BoundedSignatureTime(UINT64_MAX, UINT64_MAX - 1), UINT64_MAX);
}

TEST(DescribeSignatureTime, IsTheUtcTimeAndTheSeconds) {
    EXPECT_EQ(DescribeSignatureTime(1796843844), "2026-12-09T19:17:24Z (timestamp 1796843844)");
    EXPECT_EQ(DescribeSignatureTime(951782400), "2000-02-29T00:00:00Z (timestamp 951782400)");
    // Zero, which SignatureTimestamp returns when it finds no usable field, has its own wording.
    EXPECT_EQ(DescribeSignatureTime(0), "no time");
}

TEST(TrustedCommentNamesFile, WantsOneFileFieldNamingExactlyThatFile) {
    // A match needs a whole tab-separated field "file:" plus the exact name. Repeated fields pass
    // only if all of them agree; a space, a prefix such as "xfile", or spaces used as separators
    // all fail.
    for (const char* comment : {"timestamp:1\tfile:a.zip\thashed", "file:a.zip", "x\tfile:a.zip",
                                "file:a.zip\tfile:a.zip"}) {
        EXPECT_TRUE(TrustedCommentNamesFile(comment, "a.zip")) << comment;
    }
    for (const char* comment :
         {"", "a.zip", "ZendroWebHost 1.0.0.2", "timestamp:1\tfile:b.zip\thashed", "file: a.zip",
          "file:a.zip \thashed", "xfile:a.zip", "file:a.zip\tfile:b.zip", "file:b.zip\tfile:a.zip",
          "timestamp:1 file:a.zip hashed", "file:"}) {
        EXPECT_FALSE(TrustedCommentNamesFile(comment, "a.zip")) << comment;
    }
    // An empty name never matches, not even an empty file field.
    EXPECT_FALSE(TrustedCommentNamesFile("file:", ""));
}

TEST(SignedFileName, IsTheLastPathSegmentOrNothingWhenThatIsUnsure) {
    struct Case {
        const char* url;
        const char* name;
    };
    // The last path segment, percent-decoded into raw bytes. A query, a fragment, a trailing
    // slash, a final dot segment, encoded separators or control bytes, bad escapes, a raw space or
    // backslash, or a missing scheme all give an empty name. An earlier ".." segment does not
    // matter, because only the last segment is used.
    for (const Case& c : std::vector<Case>{
             {"http://h/files/ferl/ZendroWebDaemonSetup.exe", "ZendroWebDaemonSetup.exe"},
             {"https://h:8443/a//ZendroWebHost.zip", "ZendroWebHost.zip"},
             {"http://h/Zendro%20Web%2bHost.zip", "Zendro Web+Host.zip"},
             {"http://h/caf%C3%A9.zip", "caf\xC3\xA9.zip"},
             {"http://h/x/../a.zip", "a.zip"},
             {"http://h/a.zip?v=2", ""},  // the signature's URL would be "...?v=2.minisig"
             {"http://h/a.zip#top", ""},
             {"http://h/?/a.zip", ""},
             {"http://h/files/", ""},
             {"http://h", ""},
             {"http://h/a.zip/.", ""},
             {"http://h/a.zip/..", ""},
             {"http://h/a.zip/%2e%2E", ""},
             {"http://h/a%2Fb.zip", ""},
             {"http://h/a%5cb.zip", ""},
             {"http://h/a%09b.zip", ""},
             {"http://h/a%00.zip", ""},
             {"http://h/a%zz.zip", ""},
             {"http://h/a.zip%2", ""},
             {"http://h/a b.zip", ""},
             {"http://h/a\\b.zip", ""},
             {"/files/a.zip", ""},
             {"://h/a.zip", ""},
         }) {
        EXPECT_EQ(SignedFileName(c.url), c.name) << c.url;
    }
}

TEST(ParseTrustedKeys, ReadsKeyLinesAndRefusesEverythingOnAnyOtherLine) {
    using Mode = TrustedKeys::Mode;
    struct Case {
        std::string text;
        Mode mode;
        size_t count;
    };
    const std::string key = kKeyLine;
    // Blank lines, "#" lines and "untrusted comment:" lines leave the result kUnverified with no
    // keys. Key lines give kVerify, with a BOM, CRLF and surrounding whitespace allowed, and a
    // repeated key is counted twice. Any other line, including a damaged key, switches to
    // kRefuseAll and drops every key.
    for (const Case& c : std::vector<Case>{
             {"", Mode::kUnverified, 0},
             {"# none yet\n\n \t\r\nuntrusted comment: x\n", Mode::kUnverified, 0},
             {"\xEF\xBB\xBF" + Replaced(kPub, "\n", "\r\n") + " " + key + "\t", Mode::kVerify, 2},
             {key + "\nnot a key\n", Mode::kRefuseAll, 0},
             {key.substr(0, 55), Mode::kRefuseAll, 0},
             {key + "A", Mode::kRefuseAll, 0},
             {"RU" + key.substr(2), Mode::kRefuseAll, 0},  // algorithm "ED"
             {Replaced(key, "+", "-"), Mode::kRefuseAll, 0},
             {"untrusted comment\n" + key, Mode::kRefuseAll, 0}}) {
        const TrustedKeys keys = ParseTrustedKeys(c.text);
        EXPECT_EQ(keys.mode, c.mode) << c.text;
        EXPECT_EQ(keys.keys.size(), c.count) << c.text;
    }
}

}  // namespace
}  // namespace zendro
