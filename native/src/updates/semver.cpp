/*
 * Turns text into a Semver and puts two of them in order. Parsing takes the text apart from the
 * right: build metadata, then the pre-release, then exactly three numbers. Comparison goes through
 * the same fields by weight and gives -1, 0 or 1, which newer_than_running reduces to a yes or no.
 */
#include "updates/semver.hpp"

namespace vorlandine::updates {

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ident_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Keeps empty pieces: "a..b" gives three and "" gives one empty string, so "1.0.0-" fails later in
// ident_chars.
std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> out;
  while (true) {
    auto dot = s.find('.');
    out.emplace_back(s.substr(0, dot));
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return out;
}

bool number(std::string_view s, std::uint64_t& out) {
  // Nineteen digits are at most 9999999999999999999, which still fits 64 bits, so the loop below
  // cannot overflow.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return false;
  out = 0;
  for (char c : s) out = out * 10 + static_cast<std::uint64_t>(c - '0');
  return true;
}

int compare_idents(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = all_digits(a[i]), bn = all_digits(b[i]);
    if (an && bn) {
      // Pre-release numbers have no leading zeros, so the longer one is larger: 11 beats 2 without
      // converting either, whatever their length.
      if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;
    } else if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::variant<Semver, std::string> parse_semver(std::string_view text) {
  const std::string bad = "invalid semantic version: \"" + std::string(text) + "\"";
  Semver v;
  std::string_view rest = text;
  // The '+' must be found first, because build metadata may hold a '-': "1.0.0+a-b" has no
  // pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = split(rest.substr(plus + 1));
    for (const auto& b : v.build)
      if (!ident_chars(b)) return bad;
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = split(rest.substr(dash + 1));
    for (const auto& p : v.pre)
      if (!ident_chars(p) || (all_digits(p) && p.size() > 1 && p[0] == '0')) return bad;
    rest = rest.substr(0, dash);
  }
  auto core = split(rest);
  if (core.size() != 3 || !number(core[0], v.major) || !number(core[1], v.minor) || !number(core[2], v.patch))
    return bad;
  return v;
}

int compare(const Semver& a, const Semver& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A missing pre-release ranks higher but missing build metadata ranks lower: 1.0.0-rc.1 < 1.0.0
  // < 1.0.0+build.1.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_idents(a.pre, b.pre)) return c;
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_idents(a.build, b.build);
}

bool newer_than_running(const Semver& running, const Semver& offered) { return compare(offered, running) > 0; }

}  // namespace vorlandine::updates
