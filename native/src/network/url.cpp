/*
 * Parses web addresses with libcurl's URL API and writes them back as text in one normal form.
 * parse_url sets an absolute address on a fresh handle; resolve_url sets the base first and then
 * the relative address over it, which makes libcurl join them. Both end in read_parts, which
 * copies the parts out, lowers scheme and host and drops a default port.
 */
#include "network/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace vorlandine::net {

namespace {

// Frees the handle on every way out. curl_url gives null when memory runs out, so users test h
// first.
struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
};

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// libcurl allocates the text, so it is copied and then released with curl_free. A part that is
// absent gives nullopt.
std::optional<std::string> part(CURLU* h, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(h, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

std::variant<Url, std::string> read_parts(CURLU* h) {
  Url u;
  u.scheme = lower(part(h, CURLUPART_SCHEME).value_or(""));
  u.user = part(h, CURLUPART_USER).value_or("");
  u.password = part(h, CURLUPART_PASSWORD).value_or("");
  u.host = lower(part(h, CURLUPART_HOST).value_or(""));
  if (u.host.empty()) return std::string("the address has no host");
  // CURLUPART_PORT without the default flag answers only a port that was written.
  if (auto p = part(h, CURLUPART_PORT)) {
    unsigned n = static_cast<unsigned>(std::stoul(*p));
    // The default depends on the scheme: 443 is dropped for https but kept for http.
    bool is_default = (u.scheme == "https" && n == 443) || (u.scheme == "http" && n == 80);
    if (!is_default) u.port = n;
  }
  u.path = part(h, CURLUPART_PATH).value_or("/");
  if (u.path.empty()) u.path = "/";
  u.query = part(h, CURLUPART_QUERY);
  u.fragment = part(h, CURLUPART_FRAGMENT);
  return u;
}

std::string message_of(CURLUcode rc) {
  const char* m = curl_url_strerror(rc);
  return m ? std::string("invalid address: ") + m : std::string("invalid address");
}

}  // namespace

std::string Url::text() const {
  std::string s = scheme + "://";
  if (!user.empty() || !password.empty()) {
    s += user;
    if (!password.empty()) s += ":" + password;
    s += "@";
  }
  s += host;
  if (port) s += ":" + std::to_string(*port);
  s += path;
  if (query) s += "?" + *query;
  if (fragment) s += "#" + *fragment;
  return s;
}

// The flag lets through schemes libcurl cannot fetch, so success does not mean http or https: the
// caller has to look at the scheme.
std::variant<Url, std::string> parse_url(std::string_view text) {
  UrlHandle u;
  if (!u.h) return std::string("out of memory");
  // c_str() ends at the first NUL for libcurl, which would then judge only the text before it.
  if (text.find('\0') != std::string_view::npos) return std::string("invalid address: a NUL byte");
  std::string t(text);
  // No guessing of a scheme, no spaces, nothing but an absolute address.
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, t.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return message_of(rc);
  return read_parts(u.h);
}

std::variant<Url, std::string> resolve_url(const Url& base, std::string_view relative) {
  UrlHandle u;
  if (!u.h) return std::string("out of memory");
  if (relative.find('\0') != std::string_view::npos) return std::string("invalid address: a NUL byte");
  std::string b = base.text();
  if (CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, b.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
    return message_of(rc);
  std::string r(relative);
  if (CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, r.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
    return message_of(rc);
  return read_parts(u.h);
}

}  // namespace vorlandine::net
