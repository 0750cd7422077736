#include "net/http.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace zendro {
namespace {

size_t FeedText(const std::string& chunk, std::string& target) {
    std::string copy = chunk;
    return AppendToText(copy.data(), 1, copy.size(), &target);
}

TEST(AppendToText, CapturesTheSessionLineWithoutItsLineEnd) {
    std::string target = "before:";
    const std::string line = "X-Transmission-Session-Id: abc123\r\n";
    EXPECT_EQ(FeedText(line, target), line.size());
    EXPECT_EQ(SessionHeaderLine(), "X-Transmission-Session-Id: abc123");
    EXPECT_EQ(target, "before:" + line);

    // A later line replaces it; the value is not parsed.
    FeedText("X-Transmission-Session-Id:xyz\r\n", target);
    EXPECT_EQ(SessionHeaderLine(), "X-Transmission-Session-Id:xyz");
    FeedText("X-Transmission-Session-Idle: 1\r\n", target);
    EXPECT_EQ(SessionHeaderLine(), "X-Transmission-Session-Idle: 1");
}

TEST(AppendToText, OnlyTheExactNameAtTheStartOfAChunkIsCaptured) {
    std::string target;
    FeedText("X-Transmission-Session-Id: known\r\n", target);
    for (const char* chunk :
         {"x-transmission-session-id: lower\r\n", "X-TRANSMISSION-SESSION-ID: upper\r\n",
          " X-Transmission-Session-Id: indented\r\n", "Other: X-Transmission-Session-Id: x\r\n",
          "X-Transmission-Session-I", "X-Transmission-Session", "", "\r\n",
          "HTTP/1.1 409 Conflict\r\n"}) {
        FeedText(chunk, target);
        EXPECT_EQ(SessionHeaderLine(), "X-Transmission-Session-Id: known") << chunk;
    }
    EXPECT_EQ(target, std::string("X-Transmission-Session-Id: known\r\n") +
                          "x-transmission-session-id: lower\r\n"
                          "X-TRANSMISSION-SESSION-ID: upper\r\n"
                          " X-Transmission-Session-Id: indented\r\n"
                          "Other: X-Transmission-Session-Id: x\r\n"
                          "X-Transmission-Session-IX-Transmission-Session\r\n"
                          "HTTP/1.1 409 Conflict\r\n");
}

TEST(AppendToText, KeepsTheWholeIdentifierAfterABareLineFeed) {
    std::string target;
    FeedText("X-Transmission-Session-Id: lf-only\n", target);
    EXPECT_EQ(SessionHeaderLine(), "X-Transmission-Session-Id: lf-only");
    FeedText("X-Transmission-Session-Id", target);  // the bare name, nothing to cut
    EXPECT_EQ(SessionHeaderLine(), "X-Transmission-Session-Id");
}

// A body chunk can start with the header name too: one that carries a further line break would
// put extra header lines into the next request to the daemon.
TEST(AppendToText, NeverCapturesALineThatHoldsAnotherLineBreak) {
    std::string target;
    FeedText("X-Transmission-Session-Id: good\r\n", target);
    std::string expected = target;
    for (const char* chunk :
         {"X-Transmission-Session-Id: a\r\nInjected: 1\r\n",
          "X-Transmission-Session-Id: a\nInjected: 1", "X-Transmission-Session-Id: a\rb",
          "X-Transmission-Session-Id: a\r\r\n", "X-Transmission-Session-Id: a\n\n"}) {
        EXPECT_EQ(FeedText(chunk, target), std::strlen(chunk));
        EXPECT_EQ(SessionHeaderLine(), "X-Transmission-Session-Id: good") << chunk;
        expected += chunk;
    }
    EXPECT_EQ(target, expected);  // every chunk still reaches its target
}

TEST(AppendToText, CountsSizeTimesCount) {
    std::string target;
    char data[] = "abcdef";
    EXPECT_EQ(AppendToText(data, 2, 3, &target), 6u);
    EXPECT_EQ(target, "abcdef");
    EXPECT_EQ(AppendToText(data, 1, 0, &target), 0u);
    EXPECT_EQ(target, "abcdef");
}

TEST(AppendToBoundedText, GrowsToItsLimitAndRefusesTheChunkThatWouldPassIt) {
    BoundedText bounded{"ab", 5};
    char data[] = "cdef";
    EXPECT_EQ(AppendToBoundedText(data, 1, 3, &bounded), 3u);
    EXPECT_EQ(AppendToBoundedText(data, 1, 1, &bounded), 0u);
    EXPECT_EQ(bounded.text, "abcde");
}

TEST(KeepsTransport, NeverFromHttpsToAnythingElse) {
    const char* manifest = "https://h/files/ZendroWeb/hostupdate.xml";
    for (const char* target : {"https://h/a.zip", "HTTPS://other:8443/a.zip", "hTtPs://h/a.zip"}) {
        EXPECT_TRUE(KeepsTransport(manifest, target)) << target;
        EXPECT_TRUE(KeepsTransport("HTTPS://h/m.xml", target)) << target;
    }
    for (const char* target : {"http://h/a.zip", "HTTP://h/a.zip", "h/a.zip", "//h/a.zip",
                               " https://h/a.zip", "https:/h/a.zip", "ftp://h/a.zip", ""}) {
        EXPECT_FALSE(KeepsTransport(manifest, target)) << target;
    }
    EXPECT_TRUE(KeepsTransport("http://h/m.xml", "http://h/a.zip"));
    EXPECT_TRUE(KeepsTransport("http://h/m.xml", "https://h/a.zip"));
}

TEST(FitsDownloadCap, AllowsUpToTheCapExactlyAndNeverWrapsAround) {
    EXPECT_TRUE(FitsDownloadCap(0, 1024, 1024));
    EXPECT_TRUE(FitsDownloadCap(1000, 24, 1024));
    EXPECT_FALSE(FitsDownloadCap(1000, 25, 1024));
    EXPECT_FALSE(FitsDownloadCap(1025, 0, 1024));  // already past: nothing more
    EXPECT_FALSE(FitsDownloadCap(~0ULL, 2, ~0ULL));
    EXPECT_FALSE(FitsDownloadCap(2, ~size_t{0}, 1024));
}

TEST(UrlForLog, DropsCredentialsQueryAndFragment) {
    for (const auto& [url, shown] : {
             std::pair{"http://u:secret@host:8/a/b.zip", "http://host:8/a/b.zip"},
             {"https://host/p.zip?token=1#x", "https://host/p.zip?..."},
             // A password may hold "/", "?", "#" or "@": all before the last "@" goes, also
             // when that "@" was a path's.
             {"http://u:p/w?x#y@z@proxy:3128", "http://proxy:3128"},
             {"u:pa#ss@proxy:3128", "proxy:3128"},
             {"http://host/a@b/c#frag", "http://b/c#..."},
             {"https://host/p?x=1&r=http://u:p@h", "https://h"},
             {"host@evil:pw@host/x", "host/x"},
             {"u:p@proxy.lan", "proxy.lan"},
             {"proxy.lan:3128", "proxy.lan:3128"},
             {"http://host", "http://host"},
         }) {
        EXPECT_EQ(UrlForLog(url), shown) << url;
    }
}

TEST(JudgeDownloadStatus, OnlyTwoHundredsAreFiles) {
    for (const long status : {100L, 101L, 199L}) {
        EXPECT_EQ(JudgeDownloadStatus(status), StatusVerdict::kMoreHeaders) << status;
    }
    for (const long status : {200L, 204L, 206L, 299L}) {
        EXPECT_EQ(JudgeDownloadStatus(status), StatusVerdict::kFile) << status;
    }
    // A sign-in round is libcurl's to answer or to end.
    EXPECT_EQ(JudgeDownloadStatus(401), StatusVerdict::kSignIn);
    EXPECT_EQ(JudgeDownloadStatus(407), StatusVerdict::kSignIn);
    for (const long status : {0L, 99L, 300L, 302L, 304L, 400L, 403L, 404L, 408L, 500L, 999L}) {
        EXPECT_EQ(JudgeDownloadStatus(status), StatusVerdict::kNoFile) << status;
    }
}

TEST(IsHttpsUpgrade, FollowsOnlyTheSameAddressMovedToHttps) {
    const UrlParts from{"http", "", "", "download.example", 80, "/files/a.exe", "v=1"};
    const auto to = [&](auto change) {
        UrlParts moved = from;
        moved.scheme = "https";
        moved.port = 8443;  // the port may change
        change(moved);
        return moved;
    };
    EXPECT_TRUE(IsHttpsUpgrade(from, to([](UrlParts&) {})));
    EXPECT_TRUE(IsHttpsUpgrade(from, to([](UrlParts& u) { u.host = "Download.EXAMPLE"; })));
    EXPECT_TRUE(IsHttpsUpgrade(from, to([](UrlParts& u) { u.scheme = "HTTPS"; })));
    for (const UrlParts& other : {
             to([](UrlParts& u) { u.host = "download.example.evil"; }),
             to([](UrlParts& u) { u.scheme = "http"; }),  // a move on plain HTTP
             to([](UrlParts& u) { u.path = "/files/b.exe"; }),
             to([](UrlParts& u) { u.query = ""; }),
             to([](UrlParts& u) { u.user = "u"; }),
             to([](UrlParts& u) { u.password = "p"; }),
         }) {
        EXPECT_FALSE(IsHttpsUpgrade(from, other))
            << other.scheme << "://" << other.host << other.path << "?" << other.query;
    }
    // Never away from HTTPS, not even to HTTPS.
    EXPECT_FALSE(IsHttpsUpgrade(to([](UrlParts&) {}), from));
    EXPECT_FALSE(IsHttpsUpgrade(to([](UrlParts&) {}), to([](UrlParts&) {})));
}

TEST(DaemonRootUrl, IsTheLoopbackRootOfThePort) {
    EXPECT_EQ(DaemonRootUrl("9091"), "http://127.0.0.1:9091");
}

TEST(IsValidServerBaseUrl, AcceptsSchemeHostAndOptionalPort) {
    for (const char* url :
         {"http://download.zendro.com", "http://127.0.0.1", "http://127.0.0.1:8080",
          "http://localhost:1", "http://my-host.example:65535", "http://HOST",
          "https://download.zendro.com", "https://localhost:8443"}) {
        EXPECT_TRUE(IsValidServerBaseUrl(url)) << url;
    }
}

TEST(IsValidServerBaseUrl, RefusesAnythingElse) {
    for (const char* url : {"",
                            "http://",
                            "https://",
                            "https:/host",
                            "httpss://host",
                            "HTTPS://host",
                            "https://host/",
                            "https://host:0",
                            "https://user@host",
                            "ftp://host",
                            "HTTP://host",
                            "download.zendro.com",
                            "http://host/",
                            "http://host/files",
                            "http://host?x=1",
                            "http://host#x",
                            "http://user@host",
                            "http://host:",
                            "http://host:0",
                            "http://host:65536",
                            "http://host:123456",
                            "http://host:80a",
                            "http://host: 80",
                            "http://:80",
                            "http:// host",
                            "http://host ",
                            " http://host",
                            "http://ho st",
                            "http://host\r\n",
                            "http://host:80/",
                            "http://[::1]:80",
                            "http://host\\x"}) {
        EXPECT_FALSE(IsValidServerBaseUrl(url)) << url;
    }
}

TEST(DownloadServerBaseUrl, TheVariableOverridesTheBuiltInServerWhenValid) {
    // The built-in server is a build setting: it must be one the override check accepts.
    EXPECT_TRUE(IsValidServerBaseUrl(kDefaultDownloadServer));
    EXPECT_EQ(ChooseDownloadServerBaseUrl(nullptr), kDefaultDownloadServer);
    EXPECT_EQ(ChooseDownloadServerBaseUrl(""), kDefaultDownloadServer);
    EXPECT_EQ(ChooseDownloadServerBaseUrl("http://127.0.0.1:4321"), "http://127.0.0.1:4321");
    EXPECT_EQ(ChooseDownloadServerBaseUrl("https://localhost:4321"), "https://localhost:4321");
    EXPECT_EQ(ChooseDownloadServerBaseUrl("http://127.0.0.1:4321/"), kDefaultDownloadServer);
    EXPECT_EQ(ChooseDownloadServerBaseUrl("file:///etc"), kDefaultDownloadServer);
}

}  // namespace
}  // namespace zendro
