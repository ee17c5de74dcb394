#include "long_path/long_path.hpp"
#include "base/strict_json.hpp"

#include <nlohmann/json.hpp>

#include "platform/fs_ops.hpp"
#include "base/text.hpp"

namespace vorlandine::long_path {
namespace {

bool ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool ascii_letter8(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Empty pieces are kept, so an empty string gives one empty piece and a doubled separator gives
// one between its neighbours; callers must skip or reject them.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    size_t j = s.find(sep, i);
    out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return out;
}

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::u16string utf16_of(const std::string& in) {
  std::string s = text::utf8_lossy(in);
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if (c < 0xE0) { cp = c & 0x1F; n = 2; }
    else if (c < 0xF0) { cp = c & 0x0F; n = 3; }
    else { cp = c & 0x07; n = 4; }
    // Continuation bytes are read without a bounds or validity check, so this relies on utf8_lossy
    // having returned well-formed text.
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top ten bits give 0xD83D and low
      // ten 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

Result<std::u16string> to_wide_path(const std::string& path) {
  std::u16string w = utf16_of(path);
  if (w.find(u'\0') != std::u16string::npos)
    return own_error(ErrorKind::InvalidInput, "a path contains a null character");
  // Windows doesn't turn forward slashes into separators after the verbatim prefix, so a path
  // holding one goes without it.
  if (w.size() > 2 && ascii_letter(w[0]) && w[1] == u':' && w[2] == u'\\' &&
      w.find(u'/') == std::u16string::npos)
    w = u"\\\\?\\" + w;
  // The terminator is part of the string, so size() counts one unit more than the path.
  w.push_back(u'\0');
  return w;
}

std::string to_long_path(const std::string& path) {
  // Length is counted in UTF-16 units, not bytes: 200 two-byte letters are 400 bytes but 200
  // units, and stay unprefixed.
  if (utf16_of(path).size() <= 247) return path;
  if (path.size() >= 2 && ascii_letter8(path[0]) && path[1] == ':') return "\\\\?\\" + path;
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '?' && path[2] != '.') {
    // \\server\share
    auto parts = split(path.substr(2), '\\');
    if (parts.size() >= 2 && !parts[0].empty() && !parts[1].empty())
      return "\\\\?\\UNC\\" + path.substr(2);
  }
  return path;
}

bool is_reserved_device_name(const std::string& name) {
  // Only the text before the first dot counts, in either case: nul.tar.gz is reserved, nullify is
  // not.
  std::string part = upper_ascii(name.substr(0, name.find('.')));
  if (part == "CON" || part == "PRN" || part == "AUX" || part == "NUL" || part == "CONIN$" ||
      part == "CONOUT$")
    return true;
  if (part.size() < 4 || (part.compare(0, 3, "COM") != 0 && part.compare(0, 3, "LPT") != 0))
    return false;
  std::string rest = part.substr(3);
  if (rest.size() == 1) return rest[0] >= '1' && rest[0] <= '9';
  // Superscript one, two and three count as port digits too; each is two bytes in UTF-8, so the
  // single-digit test above misses them.
  return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

// Drops the verbatim prefix only where the plain spelling names the same file; otherwise the input
// is returned untouched. \\?\c:\plays\a becomes C:\plays\a.
std::string normalize_path(const std::string& path) {
  const std::string v = "\\\\?\\";
  if (path.compare(0, v.size(), v) != 0) return path;
  std::string rest = path.substr(v.size());
  std::string out;
  std::vector<std::string> comps;
  if (rest.size() >= 2 && ascii_letter8(rest[0]) && rest[1] == ':' &&
      (rest.size() == 2 || rest[2] == '\\')) {
    out = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])))) + ":\\";
    comps = rest.size() > 3 ? split(rest.substr(3), '\\') : std::vector<std::string>{};
  } else if (upper_ascii(rest.substr(0, 4)) == "UNC\\") {
    auto parts = split(rest.substr(4), '\\');
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return path;
    out = "\\\\" + parts[0] + "\\" + parts[1] + "\\";
    comps.assign(parts.begin() + 2, parts.end());
  } else {
    return path;
  }
  bool first = true;
  for (const auto& c : comps) {
    if (c.empty()) continue;  // root separator
    // Plain Windows paths resolve dots, lose trailing dots and spaces and map device names, so
    // without the prefix such a component would name something else.
    if (c == "." || c == ".." || c.back() == ' ' || c.back() == '.' || is_reserved_device_name(c))
      return path;
    if (!first) out += "\\";
    out += c;
    first = false;
  }
  return out;
}

Result<std::string> normalize_os_path(const std::string& path) {
  std::string canon = VTRY(fs().realpath(path));
  return normalize_path(canon);
}

// Doubled slashes and inner dots vanish, but a leading dot and every ".." stay: /a//./b gives "/",
// "a", "b".
std::vector<std::string> component_texts(const std::string& path) {
  std::vector<std::string> out;
  if (!path.empty() && path[0] == '/') out.push_back("/");
  auto parts = split(path, '/');
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto& p = parts[i];
    if (p.empty()) continue;
    if (p == "." && !(out.empty() && i == 0)) continue;
    out.push_back(text::utf8_lossy(p));
  }
  return out;
}

// Only the second path is resolved here, so the first must already be normalized. If resolving
// fails, the path is compared as written.
bool same_path(const std::string& normalized_folder, const std::string& path) {
  auto canon = normalize_os_path(path);
  std::string p = canon.ok() ? *canon : path;
  auto a = component_texts(normalized_folder);
  auto b = component_texts(p);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Case is ignored for a leading drive alone: c:/a matches C:/a, but C:/A does not.
    bool drive = i == 0 && a[i].size() == 2 && a[i][1] == ':' && b[i].size() == 2 && b[i][1] == ':';
    if (drive ? upper_ascii(a[i]) != upper_ascii(b[i]) : a[i] != b[i]) return false;
  }
  return true;
}

std::optional<std::string> folder_handle(const std::string& folder) {
  auto id = file_identity(folder);
  if (!id.ok()) return std::nullopt;
  return "id:" + identity_text(*id) + ":" + folder;
}

std::optional<ParsedHandle> parse_folder_handle(const std::string& handle) {
  if (handle.compare(0, 3, "id:") != 0) return std::nullopt;
  // The first colon after the prefix ends the identity, so the path itself may hold colons.
  size_t colon = handle.find(':', 3);
  if (colon == std::string::npos) return std::nullopt;
  std::string ident = handle.substr(3, colon - 3);
  std::string path = handle.substr(colon + 1);
  auto st = fs().stat(path);
  if (!st.ok() || st->type != FileType::Directory) return std::nullopt;
  auto id = file_identity(path);
  // The identity is read afresh, so a handle stops working once another folder stands at its path.
  if (!id.ok() || identity_text(*id) != ident) return std::nullopt;
  return ParsedHandle{path, handle};
}

std::vector<std::string> entry_names(const std::string& folder) {
  std::vector<std::string> out;
  auto entries = fs().list_dir(folder);
  // An unreadable folder looks the same to the caller as an empty one.
  if (!entries.ok()) return out;
  for (const auto& e : *entries) out.push_back(text::utf8_lossy(e.name));
  return out;
}

// Takes the "path" string of each member that is an object, in member-name order, and skips the
// rest. A path that cannot be resolved is kept as written, and duplicates stay.
std::vector<std::string> account_paths(const std::string& text) {
  std::vector<std::string> out;
  auto j = parse_bounded<nlohmann::json>(text);
  if (!j.is_object()) return out;
  for (auto it = j.begin(); it != j.end(); ++it) {  // nlohmann::json keeps members sorted by name
    if (!it->is_object()) continue;
    auto p = it->find("path");
    if (p == it->end() || !p->is_string()) continue;
    std::string s = p->get<std::string>();
    auto c = normalize_os_path(s);
    out.push_back(c.ok() ? *c : s);
  }
  return out;
}

std::vector<std::string> drive_cloud_roots(
    std::uint32_t mask, const std::function<std::vector<std::string>(char drive)>& probe) {
  std::vector<std::string> out;
  for (int i = 0; i < 26; ++i) {
    // Bit 0 is drive A, so a mask of 4 probes only C; bits above 25 are ignored.
    if (!(mask & (1u << i))) continue;
    for (auto& f : probe(static_cast<char>('A' + i))) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace vorlandine::long_path
