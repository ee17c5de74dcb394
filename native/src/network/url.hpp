#pragma once
// Web addresses as the network rules read them: the host in lower case, a
// default port dropped, dot segments of the path resolved, so that the text a
// rule judged is the text that is fetched.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorlandine::net {

struct Url {
  std::string scheme;                   // lower case
  std::string user, password;           // empty when absent
  std::string host;                     // lower case; an IPv6 address keeps its brackets
  std::optional<unsigned> port;         // none when absent or the scheme's default
  std::string path = "/";               // normalised, begins with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The whole address again, in its normalised form.
  std::string text() const;
};

// The address, or the parser's message.
std::variant<Url, std::string> parse_url(std::string_view text);

// `relative` read against `base`, as a Location header is.
std::variant<Url, std::string> resolve_url(const Url& base, std::string_view relative);

}  // namespace vorlandine::net
