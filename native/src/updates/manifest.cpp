/*
 * Turns one update address into an offer, a plain no, or a failure with its reason. ask_manifest
 * fills the address template, fetch_for_update sends the request and judges each redirect, and
 * read_manifest checks the body's fields and compares versions. Errors travel as values: parsing
 * exceptions are caught in read_manifest, and helpers answer with the text side of a variant.
 * Nothing is remembered between calls, so a result depends on the arguments and the host passed
 * in.
 */
#include "updates/manifest.hpp"

#include "base/strict_json.hpp"
#include "network/url.hpp"
#include "updates/tracks.hpp"

namespace vorlandine::updates {

namespace {

// `from` must not be empty, since an empty match would be found again without end. The search
// resumes after the inserted text, so a value that contains `from` is not expanded a second time.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

bool two_digits(std::string_view s, std::size_t at, int& out) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
  out = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so January and February belong to the year before and the leap day
  // falls last. For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

CheckFailure other(std::string m) { return CheckFailure{FailureReason::other, std::move(m)}; }
CheckFailure offline(std::string m) { return CheckFailure{FailureReason::offline, std::move(m)}; }

// A field of another type counts as absent, so a `version` that is null or a number falls back to
// `name`.
std::optional<std::string> text_field(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string fill_placeholders(std::string_view address, std::string_view version, std::string_view target,
                              std::string_view arch) {
  std::string s(address);
  const std::pair<const char*, std::string_view> names[] = {
      {"current_version", version}, {"target", target}, {"arch", arch}, {"bundle_type", "tar"}};
  for (const auto& [name, value] : names) {
    replace_all(s, "{{" + std::string(name) + "}}", value);
    // Opening and closing braces may differ in hex case, but the two braces of a pair must agree.
    // Values go in as they are, without encoding.
    for (const char* open : {"%7B%7B", "%7b%7b"})
      for (const char* close : {"%7D%7D", "%7d%7d"}) replace_all(s, open + std::string(name) + close, value);
  }
  return s;
}

std::variant<std::int64_t, std::string> parse_rfc3339(std::string_view t) {
  const std::string bad = "invalid value for `pub_date`: ";
  int y1, y2, mo, d, h, mi, se;
  // Nineteen characters of date and time plus at least one for the offset make the fixed positions
  // readable. The tests run left to right and stop at the first mismatch, so the numbers are used
  // only once all are set.
  if (t.size() < 20 || !two_digits(t, 0, y1) || !two_digits(t, 2, y2) || t[4] != '-' || !two_digits(t, 5, mo) ||
      t[7] != '-' || !two_digits(t, 8, d) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !two_digits(t, 11, h) ||
      t[13] != ':' || !two_digits(t, 14, mi) || t[16] != ':' || !two_digits(t, 17, se))
    return bad + "not an RFC 3339 date and time";
  const int year = y1 * 100 + y2;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes mdays. February gains a day in a leap year: the 29th
  // passes for 2000 but not for 1900. Second 60 is let through for a leap second.
  if (mo < 1 || mo > 12 || d < 1 || d > mdays[mo - 1] + (mo == 2 && leap(year)) || h > 23 || mi > 59 || se > 60)
    return bad + "a part of the date or time is out of range";
  std::size_t i = 19;
  if (i < t.size() && t[i] == '.') {
    ++i;
    std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) return bad + "an empty fraction of a second";
  }
  std::int64_t offset = 0;
  if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) {
    ++i;
  } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    int oh, om;
    if (!two_digits(t, i + 1, oh) || i + 3 >= t.size() || t[i + 3] != ':' || !two_digits(t, i + 4, om) || oh > 23 ||
        om > 59)
      return bad + "a malformed UTC offset";
    offset = (oh * 3600 + om * 60) * (t[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return bad + "no UTC offset";
  }
  if (i != t.size()) return bad + "text after the date and time";
  // A leap second counts as second 59, so 23:59:60 and 23:59:59 give the same result. An offset
  // ahead of UTC is subtracted: 03:04:05+01:00 becomes 02:04:05.
  std::int64_t secs = days_from_civil(year, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
                      mi * 60 + (se == 60 ? 59 : se);
  return secs - offset;
}

std::variant<NoUpdate, UpdateDescription, CheckFailure> read_manifest(std::string_view body, const Semver& running,
                                                                     std::string_view target, std::string_view arch) {
  Json m;
  try {
    m = parse_bounded<Json>(std::string(body));
  } catch (const std::exception& e) {
    return other(std::string("the update manifest is not JSON: ") + e.what());
  }
  if (!m.is_object()) return other("the update manifest is not a JSON object");
  UpdateDescription d;
  auto version = text_field(m, "version");
  if (!version) version = text_field(m, "name");
  if (!version) return other("the `version` field was not set on the updater response");
  auto parsed = parse_semver(*version);
  if (auto* e = std::get_if<std::string>(&parsed)) return other(*e);
  d.version = *version;
  if (auto it = m.find("notes"); it != m.end() && !it->is_null()) {
    if (!it->is_string()) return other("invalid value for `notes`: not a text");
    d.notes = it->get<std::string>();
  }
  if (auto it = m.find("pub_date"); it != m.end() && !it->is_null()) {
    if (!it->is_string()) return other("invalid value for `pub_date`: not a text");
    auto secs = parse_rfc3339(it->get<std::string>());
    if (auto* e = std::get_if<std::string>(&secs)) return other(*e);
    d.published_at = std::get<std::int64_t>(secs) * 1000;
  }
  // Once `platforms` is present, the top-level `url` and `signature` are ignored, even if the
  // entry for this system is missing.
  if (auto it = m.find("platforms"); it != m.end()) {
    const std::string key = std::string(target) + "-" + std::string(arch);
    if (!it->is_object() || !it->contains(key) || !(*it)[key].is_object())
      return other("the platform `" + key + "` was not found in the response `platforms` object");
    const Json& p = (*it)[key];
    auto url = text_field(p, "url"), sig = text_field(p, "signature");
    if (!url) return other("the `url` field was not set on the updater response");
    if (!sig) return other("the `signature` field was not set on the updater response");
    d.archive_url = *url;
    d.signature = *sig;
  } else {
    auto url = text_field(m, "url"), sig = text_field(m, "signature");
    if (!url) return other("the `url` field was not set on the updater response");
    if (!sig) return other("the `signature` field was not set on the updater response");
    d.archive_url = *url;
    d.signature = *sig;
  }
  // Compared last, so a manifest for an old version must still be well formed: a missing signature
  // is a failure, not NoUpdate.
  if (!newer_than_running(running, std::get<Semver>(parsed))) return NoUpdate{};
  return d;
}

std::variant<net::Response, CheckFailure> fetch_for_update(const UpdaterHost& host, net::Request request, bool follow) {
  auto first = net::parse_url(request.url);
  if (auto* e = std::get_if<std::string>(&first)) return other(*e);
  // Holds each address asked so far, the first included. The last is the base for a relative
  // Location, and the whole list goes to the redirect policy.
  std::vector<net::Url> visited{std::get<net::Url>(first)};
  request.url = visited.back().text();
  while (true) {
    auto out = host.client->send(request);
    if (auto* f = std::get_if<net::Failure>(&out)) {
      switch (f->kind) {
        case net::Failure::Kind::transport:
        case net::Failure::Kind::cancelled: return offline(f->message);
        default: return other(f->message);
      }
    }
    auto& res = std::get<net::Response>(out);
    const long s = res.head.status;
    const bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
    if (!redirect || !follow || !res.head.location) return std::move(res);
    auto target = net::resolve_url(visited.back(), *res.head.location);
    if (auto* e = std::get_if<std::string>(&target)) return offline("error following redirect: " + *e);
    RedirectAttempt attempt{std::get<net::Url>(target), visited};
    // The policy rules before the new address is contacted. This loop counts no hops itself, so
    // ending a long chain is left to the policy.
    if (auto cause = update_redirect_policy(attempt, host.hosts)) return offline("error following redirect: " + *cause);
    visited.push_back(attempt.target);
    request.url = attempt.target.text();
    if (s == 303) request.method = "GET";
  }
}

std::variant<NoUpdate, UpdateDescription, CheckFailure> ask_manifest(const UpdaterHost& host, const std::string& endpoint,
                                                                    const net::Headers& headers, bool key_sent,
                                                                    const Semver& running) {
  net::Request req;
  req.url = fill_placeholders(endpoint, host.version, host.target, host.arch);
  req.headers = headers;
  req.timeout = host.limits.manifest_timeout;
  // Connecting gets at most ten seconds and never more than the whole request: a 30 s limit gives
  // 10 s, a 4 s limit gives 4 s.
  req.connect_timeout = std::min(req.timeout, std::chrono::milliseconds(10'000));
  req.max_body = host.limits.manifest_size;
  // Each hop would resend the same headers, so with a key among them redirects are not followed; a
  // 302 then fails the status test below.
  auto out = fetch_for_update(host, std::move(req), !key_sent);
  if (auto* f = std::get_if<CheckFailure>(&out)) return *f;
  const auto& res = std::get<net::Response>(out);
  if (res.head.status == 204) return NoUpdate{};
  if (res.head.status != 200)
    return other("the update server answered with status " + std::to_string(res.head.status));
  auto read = read_manifest(res.body, running, host.target, host.arch);
  if (auto* d = std::get_if<UpdateDescription>(&read)) {
    d->request_headers = headers;
    d->timeout = host.limits.manifest_timeout;
  }
  return read;
}

}  // namespace vorlandine::updates
