#include "base/redact.h"

#include <gtest/gtest.h>

namespace zendro {
namespace {

TEST(WithoutUrlCredentials, DropsUserAndPasswordOfEveryUrlInAText) {
    for (const auto& [text, shown] : {
             std::pair{"Uses proxy env variable http_proxy == 'http://u:s3cret@127.0.0.1:3128'",
                       "Uses proxy env variable http_proxy == 'http://127.0.0.1:3128'"},
             // libcurl's cause for a proxy it cannot read quotes it whole.
             {"Unsupported proxy syntax in 'http://u:pa#ss?w/rd@proxy:1': Bad port",
              "Unsupported proxy syntax in 'http://proxy:1': Bad port"},
             {"proxy u:pa/ss@proxy:1 and <https://a@b/x> \"ftp://x:y@z\"",
              "proxy proxy:1 and <https://b/x> \"ftp://z\""},
             {"http://user@host/p http://host/p", "http://host/p http://host/p"},
             {"two http://a:b@h1,http://c:d@h2 end", "two http://h2 end"},
             {"u:p@proxy:1/?r=http://x", "proxy:1/?r=http://x"},
             // No URL, or no credentials: the text stands.
             {"fetching http://127.0.0.1:9/x?...: Failed",
              "fetching http://127.0.0.1:9/x?...: Failed"},
             {"file me@home.torrent", "file me@home.torrent"},
             {"C:\\Users\\me:x@y\\a \\\\srv\\a:b@c", "C:\\Users\\me:x@y\\a \\\\srv\\a:b@c"},
             {"mailto@ no-at-all :@", "mailto@ no-at-all "},
             {"", ""},
         }) {
        EXPECT_EQ(WithoutUrlCredentials(text), shown) << text;
    }
}

TEST(RedactTrace, HidesCredentialHeadersAndSessionIdsKeepingLineEnds) {
    EXPECT_EQ(RedactTrace("POST /transmission/rpc HTTP/1.1\r\nHost: 127.0.0.1:9091\r\n"
                          "X-Transmission-Session-Id: abc123\r\nauthorization:Basic dTpw\r\n"
                          "Proxy-Authorization : NTLM TlRMTVNTUAAB\r\nCookie: a=1;\r\n"
                          "\tb=2\r\nAccept: */*\r\n\r\n"),
              "POST /transmission/rpc HTTP/1.1\r\nHost: 127.0.0.1:9091\r\n"
              "X-Transmission-Session-Id: [hidden]\r\nauthorization: [hidden]\r\n"
              "Proxy-Authorization : [hidden]\r\nCookie: [hidden]\r\n [hidden]\r\n"
              "Accept: */*\r\n\r\n");
    EXPECT_EQ(RedactTrace("Set-Cookie: id=1\n"), "Set-Cookie: [hidden]\n");
    EXPECT_EQ(RedactTrace("x-transmission-session-id: abc"), "x-transmission-session-id: [hidden]");
    // Only these names, and only as a header's name.
    EXPECT_EQ(RedactTrace("Cookies: a\r\nX-Cookie: b\r\nSet-Cookie2 c\n\tfolded\n"),
              "Cookies: a\r\nX-Cookie: b\r\nSet-Cookie2 c\n\tfolded\n");
    EXPECT_EQ(RedactTrace("Uses proxy env variable ALL_PROXY == 'u:p@h:1'\n"),
              "Uses proxy env variable ALL_PROXY == 'h:1'\n");
    EXPECT_EQ(RedactTrace("Proxy auth using Basic with user 'bob'\n"),
              "Proxy auth using Basic with user '[hidden]'\n");
    EXPECT_EQ(RedactTrace("with user 'a' with user 'b"), "with user '[hidden]' with user 'b");
}

}  // namespace
}  // namespace zendro
