#include "core/url_parts.h"
#include "core/text_util.h"

#include <gtest/gtest.h>

TEST(UrlParts, SplitsAddressesAndRefusesWhatIsNone) {
  UrlParts p;
  ASSERT_TRUE(SplitUrl("HTTPS://user:pw@H.Example:8443/a/b?x=1&y=2#top", p));
  EXPECT_EQ(p.scheme, "https");
  EXPECT_EQ(p.userinfo, "user:pw");
  EXPECT_EQ(p.host, "h.example");
  EXPECT_EQ(p.port, "8443");
  EXPECT_EQ(p.path, "/a/b");
  EXPECT_EQ(p.query, "x=1&y=2");
  EXPECT_EQ(p.fragment, "top");
  ASSERT_TRUE(SplitUrl("http://[::1]:80?q", p));
  EXPECT_EQ(p.host, "[::1]");
  EXPECT_EQ(p.path, "");
  EXPECT_EQ(p.query, "q");
  for (const char* bad : {"", "abc", "://h/", "1http://h/", "http:///p", "http://h:8x/", "http://[::1/"}) {
    EXPECT_FALSE(SplitUrl(bad, p)) << bad;
  }
}

// Data may go to https addresses, and over plain http only to this computer.
TEST(UrlParts, SecureOrLoopbackDestinations) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://logs.example/DoLoadLog.php", true},
      {"http://127.0.0.1:5000/", true},
      {"http://127.8.9.10/x", true},
      {"http://LOCALHOST:1/", true},
      {"http://[::1]:8080/", true},
      {"http://logs.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://user@127.0.0.1@evil.example/", false},
      {"http://1127.0.0.1/", false},
      {"ftp://127.0.0.1/", false},
      {"https://h.example/a b", false},
      {"https://", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSecureOrLoopbackUrl(c.url), c.allowed) << c.url;
}

TEST(UrlParts, AddressWithoutQueryKeepsSchemeHostAndPath) {
  EXPECT_EQ(UrlWithoutQuery("https://h.example/p?token=x"), "https://h.example/p");
  EXPECT_EQ(UrlWithoutQuery("https://u:secret@h.example:444/a/b#session"), "https://h.example:444/a/b");
  EXPECT_EQ(UrlWithoutQuery("https://h.example?u_id=1"), "https://h.example");
  EXPECT_EQ(UrlWithoutQuery("abc"), "abc");
  EXPECT_EQ(UrlWithoutQuery("page.html?id=7"), "page.html");
}

TEST(UrlParts, PercentDecodeUndoesFormEncoding) {
  const std::string text = "a b&c=d+e%f/李?#\n";
  EXPECT_EQ(PercentDecode(UrlEncode(text, false)), text);
  EXPECT_EQ(PercentDecode("%41%2b+%4"), "A++%4");
  EXPECT_EQ(PercentDecode("%zz%"), "%zz%");
}
