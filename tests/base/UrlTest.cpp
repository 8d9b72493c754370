#include "base/Url.h"

#include <gtest/gtest.h>

#include "support/UrlForms.h"

namespace lumivant {
namespace {

struct Components {
  std::optional<std::string> scheme;
  std::optional<std::string> host;
  std::optional<int> port;
};

// The components of text; its absolute string is the text itself unless the
// engine writes it otherwise.
void expectComponents(const std::string& text, const Components& expected,
                      const std::optional<std::string>& absolute = std::nullopt) {
  SCOPED_TRACE(text);
  const auto url = Url::parseReported(text);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->absoluteString(), absolute.value_or(text));
  EXPECT_EQ(url->scheme(), expected.scheme);
  EXPECT_EQ(url->host(), expected.host);
  EXPECT_EQ(url->port(), expected.port);
}

TEST(UrlTest, ReportsTheComponentsOfTheEnginesCanonicalUrls) {
  expectComponents("http://127.0.0.1:8765/a/b?c=d#e", {"http", "127.0.0.1", 8765});
  expectComponents("http://127.0.0.1:8765", {"http", "127.0.0.1", 8765}, "http://127.0.0.1:8765/");
  expectComponents("https://example.org/", {"https", "example.org", std::nullopt});
  expectComponents("http://user:pw@localhost:1/", {"http", "localhost", 1});
  expectComponents("about:blank", {"about", std::nullopt, std::nullopt});
  expectComponents("blob:http://127.0.0.1:8765/0b5f", {"blob", std::nullopt, std::nullopt});
  expectComponents("mailto:lab@example.org", {"mailto", std::nullopt, std::nullopt});
  expectComponents("tel:+861012345678", {"tel", std::nullopt, std::nullopt});
  expectComponents("data:text/html,<p>a b</p>", {"data", std::nullopt, std::nullopt});
  expectComponents("file:///tmp/report.pdf", {"file", std::nullopt, std::nullopt});
}

TEST(UrlTest, ReportsHostAndPortOfSpecialSchemesAsTheEngineDoes) {
  // The engine lower-cases the host of these schemes and drops their default
  // port, so text written that way names the same place as its pages.
  expectComponents("http://Lab.Example:80/app", {"http", "lab.example", std::nullopt},
                   "http://lab.example/app");
  expectComponents("https://LAB.example:443/", {"https", "lab.example", std::nullopt},
                   "https://lab.example/");
  expectComponents("https://lab.example:80/", {"https", "lab.example", 80});
  expectComponents("http://lab.example:443/", {"http", "lab.example", 443});
  // Other schemes keep what is written.
  expectComponents("foo://Lab.Example:80/", {"foo", "Lab.Example", 80});
}

TEST(UrlTest, AnAddressWrittenInAnotherFormTakesTheFormTheEngineReports) {
  for (const auto& form : testing::kWrittenUrls) {
    SCOPED_TRACE(form.written);
    const auto written = Url::parse(form.written);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->absoluteString(), form.engineForm);
    // The engine's own text reads back the same, so both compare equal.
    const auto reported = Url::parseReported(form.engineForm);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->absoluteString(), form.engineForm);
    EXPECT_EQ(written->host(), reported->host());
    EXPECT_EQ(written->port(), reported->port());
  }
}

TEST(UrlTest, RefusesAHostThatEndsInANumberButIsNoIpv4Address) {
  for (const char* text : {"http://256.0.0.1/", "http://1.2.3.4.5/", "http://1.2.3.08/",
                           "http://4294967296/", "http://[::1:]/"}) {
    EXPECT_FALSE(Url::parse(text).has_value()) << text;
  }
  // A last label that is not all digits is a name, not an address.
  EXPECT_EQ(Url::parse("http://1.2.3.4a/")->host(), "1.2.3.4a");
}

TEST(UrlTest, RefusesAHostThatHoldsAForbiddenCharacterOnceDecoded) {
  // Decoding happens once: what an escaped "%" leaves behind is no escape.
  for (const char* text : {"http://0%250q/", "http://a%2541/", "http://a%20b/", "http://a%3Cb/",
                           "http://a%7Cb/", "http://a%00b/", "http://a%1Fb/"}) {
    EXPECT_FALSE(Url::parse(text).has_value()) << text;
    EXPECT_FALSE(Url::parseReported(text).has_value()) << text;
  }
  EXPECT_EQ(Url::parse("http://l%61b.example/")->host(), "lab.example");
}

TEST(UrlTest, ShowsNoPasswordOnScreen) {
  EXPECT_EQ(Url::parse("http://user:secret@lab.example:8080/app/")->displayString(),
            "http://user:***@lab.example:8080/app/");
  EXPECT_EQ(Url::parse("https://user:p%40ss:word@lab.example/")->displayString(),
            "https://user:***@lab.example/");
  EXPECT_EQ(Url::parse("https://user@lab.example/a@b")->displayString(),
            "https://user@lab.example/a@b");
  EXPECT_EQ(Url::parse("https://lab.example/?next=x:y@z")->displayString(),
            "https://lab.example/?next=x:y@z");
}

TEST(UrlTest, KeepsTheSchemeAsWritten) {
  expectComponents("HTTP://h/", {"HTTP", "h", std::nullopt});
}

TEST(UrlTest, RefusesWhatIsNoAbsoluteUrl) {
  for (const char* text : {"", "lab.example/app", "/health/ready", "//h/", "http://h:99999/"}) {
    EXPECT_FALSE(Url::parse(text).has_value()) << text;
    EXPECT_FALSE(Url::parseReported(text).has_value()) << text;
  }
  EXPECT_FALSE(Url::parse(std::string("http://h/\0x", 10)).has_value());
}

TEST(UrlTest, AReportedUrlMayKeepAPercentThatStartsNoEscape) {
  const std::string text = "http://127.0.0.1:8765/search?q=100%";
  EXPECT_FALSE(Url::parse(text).has_value());
  expectComponents(text, {"http", "127.0.0.1", 8765});
}

}  // namespace
}  // namespace lumivant
