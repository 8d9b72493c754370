#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivant {

// An absolute URL split into the components the shell compares: scheme, host
// and port, as the web engine's own URL type reports them.
//
// The engine hands the shell URLs in their canonical WHATWG form, and a plain
// RFC 3986 split of that text gives the same components. What the engine's
// parser does to the authority is reproduced here, so that a URL the shell
// was given as text (the organisation server's) reports what the engine will
// report for the pages loaded from it: for the special schemes the host takes
// its canonical form (see CanonicalHost.h: lower case, punycode, IPv4 in
// dotted decimal), the scheme's default port counts as no port, and the
// absolute string is written with that host and port (and the root path when
// none is written). The scheme is reported as written, and the rest of the
// absolute string is the text given.
class Url {
 public:
  // Nothing when the text is not an absolute URL by RFC 3986. For text from
  // users and files.
  static std::optional<Url> parse(std::string_view text);

  // For URLs the engine reports. These may keep a "%" that starts no escape
  // (the engine leaves such text alone where RFC 3986 refuses it), so a strict
  // parse falls back to a lenient one that lets such text through.
  static std::optional<Url> parseReported(std::string_view text);

  const std::string& absoluteString() const { return text_; }
  // The absolute string for showing on screen: a password in the user
  // information is written "***" ("http://user:***@host/"), so that nobody
  // looking over the user's shoulder reads it.
  std::string displayString() const;
  const std::optional<std::string>& scheme() const { return scheme_; }
  const std::optional<std::string>& host() const { return host_; }
  const std::optional<int>& port() const { return port_; }
  const std::string& path() const { return path_; }

  bool operator==(const Url& other) const { return text_ == other.text_; }

 private:
  enum class Leniency { strict, lenient };
  static std::optional<Url> parse(std::string_view text, Leniency leniency);

  std::string text_;
  std::optional<std::string> scheme_;
  std::optional<std::string> host_;
  std::optional<int> port_;
  std::string path_;
};

}  // namespace lumivant
