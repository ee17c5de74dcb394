/*
 * Gives paths and bytes forms that can be compared, and builds paths that stay inside a folder.
 * Keys pass from UTF-8 to UTF-16 for composing and lower-casing, then back, so two spellings of
 * one name meet in one key. Hashes share a single text form, whether the bytes come from memory or
 * from a file read in pieces. File lookups go through fs(), so a test can put its own layer
 * underneath. The only state kept between calls is the suffix counter behind temporary names.
 */
#include "vault/core.hpp"

#include <cerrno>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/fs_ops.hpp"
#include "platform/process.hpp"
#include "vault/file_ops.hpp"
#include "vault/sha256.hpp"

namespace vorlandine::vault {
namespace {

std::u16string to_u16(std::string_view s) {
  std::u16string out;
  if (s.empty()) return out;
  UErrorCode st = U_ZERO_ERROR;
  int32_t len = 0;
  u_strFromUTF8WithSub(nullptr, 0, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD,
                       nullptr, &st);
  // The measuring call above has no buffer, so it ends with an overflow status. ICU does nothing
  // when handed a failed status, so without this reset the second call would write no text.
  st = U_ZERO_ERROR;
  out.resize(static_cast<size_t>(len));
  u_strFromUTF8WithSub(out.data(), len, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD,
                       nullptr, &st);
  return out;
}

// A surrogate without its partner has no UTF-8 form and becomes U+FFFD. The length is measured
// first, as in to_u16.
std::string to_u8(const std::u16string& s) {
  if (s.empty()) return {};
  UErrorCode st = U_ZERO_ERROR;
  int32_t len = 0;
  u_strToUTF8WithSub(nullptr, 0, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr,
                     &st);
  std::string out(static_cast<size_t>(len), '\0');
  st = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), len, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD,
                     nullptr, &st);
  return out;
}

// The first buffer is a guess: 5 units get room for 19. On overflow ICU has still reported the
// length it needs, so one retry at that size is enough. If ICU fails, the text comes back as it
// was.
std::u16string nfc(const std::u16string& s) {
  UErrorCode st = U_ZERO_ERROR;
  const UNormalizer2* n = unorm2_getNFCInstance(&st);
  if (U_FAILURE(st) || s.empty()) return s;
  std::u16string out(s.size() * 3 + 4, u'\0');
  int32_t len = unorm2_normalize(n, s.data(), static_cast<int32_t>(s.size()), out.data(),
                                 static_cast<int32_t>(out.size()), &st);
  if (st == U_BUFFER_OVERFLOW_ERROR) {
    st = U_ZERO_ERROR;
    out.resize(static_cast<size_t>(len));
    len = unorm2_normalize(n, s.data(), static_cast<int32_t>(s.size()), out.data(), len, &st);
  }
  if (U_FAILURE(st)) return s;
  out.resize(static_cast<size_t>(len));
  return out;
}

// Lower-casing can lengthen text (U+0130 becomes two units), hence the spare room and the same
// retry as in nfc.
std::u16string lower(const std::u16string& s) {
  if (s.empty()) return s;
  UErrorCode st = U_ZERO_ERROR;
  std::u16string out(s.size() * 3 + 4, u'\0');
  int32_t len = u_strToLower(out.data(), static_cast<int32_t>(out.size()), s.data(),
                             static_cast<int32_t>(s.size()), "", &st);
  if (st == U_BUFFER_OVERFLOW_ERROR) {
    st = U_ZERO_ERROR;
    out.resize(static_cast<size_t>(len));
    len = u_strToLower(out.data(), len, s.data(), static_cast<int32_t>(s.size()), "", &st);
  }
  if (U_FAILURE(st)) return s;
  out.resize(static_cast<size_t>(len));
  return out;
}

// Relaxed order is enough where this is used: each caller needs a different number, and no other
// memory is published through it.
std::atomic<std::uint64_t> suffix_counter{0};

IoError escape_error(std::string_view label) {
  return own_error(ErrorKind::PermissionDenied, "path escapes the " + std::string(label));
}

}  // namespace

std::string digest_hex(const std::array<std::uint8_t, 32>& digest) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(64);
  for (unsigned char c : digest) {
    s.push_back(hex[c >> 4]);
    s.push_back(hex[c & 15]);
  }
  return s;
}

std::string sha256_hex(std::string_view bytes) { return digest_hex(sha256(bytes)); }

std::string content_hash(std::string_view bytes) { return "sha256:" + sha256_hex(bytes); }

// The pieces go into one running hash in file order, so the result equals content_hash of the
// whole content without holding it in memory. A failed open or read returns its error and no hash.
Result<std::string> file_content_hash(const std::string& path) {
  Fd fd(VTRY(fs().open(path, OpenMode::ReadOnly)));
  Sha256 h;
  VTRY(each_piece(fd.get(), [&](std::string_view piece) -> Status {
    h.update(piece);
    return ok_status();
  }));
  return "sha256:" + digest_hex(h.finish());
}

// For comparing, not for opening: the case is lost. "/" and the empty path both give an empty key,
// and a backslash is an ordinary character here.
std::string path_key(std::string_view path) {
  std::u16string s = nfc(to_u16(path));
  while (!s.empty() && s.back() == u'/') s.pop_back();
  // Composed again because lower-casing can leave letters and marks that NFC would join or
  // reorder.
  return to_u8(nfc(lower(s)));
}

// Equal keys also cover composition and trailing slashes, so "a/b" and "a/b/" give true; only
// identical bytes are ruled out first.
bool differs_only_in_case(std::string_view a, std::string_view b) {
  if (a == b) return false;
  return path_key(a) == path_key(b);
}

Result<std::string> resolve_inside(const std::string& base, std::string_view relative,
                                   std::string_view label) {
  // Refused before any work: a longer path names nothing a system can open.
  if (relative.size() > kMaxRelativePath)
    return own_error(ErrorKind::InvalidInput, "a path is longer than " + std::to_string(kMaxRelativePath) + " bytes");
  // System calls end a path at the first null, so the path checked here would not be the one
  // opened.
  if (relative.find('\0') != std::string_view::npos)
    return own_error(ErrorKind::InvalidInput, "a path contains a null character");
  if (!relative.empty() && (relative[0] == '/' || relative[0] == '\\')) return escape_error(label);
  // "c:a" is refused as well as "C:\a", on every system, so a one-letter name followed by a colon
  // cannot begin a relative path.
  if (relative.size() >= 2 && relative[1] == ':' &&
      ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z')))
    return escape_error(label);
  std::string out = base;
  size_t i = 0;
  // For "a\b" the rounds take "a", then "b". The bound includes size(), so an empty path gets one
  // round with an empty component and leaves the base unchanged.
  while (i <= relative.size()) {
    size_t j = relative.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = relative.size();
    std::string_view comp = relative.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    // Refused even where the result would stay inside, as in "a/../b".
    if (comp == "..") return escape_error(label);
    out = join_path(out, comp);
    // lstat looks at the link itself, where stat would report its target. A component that does
    // not exist passes, so the path of a file still to be created can be resolved.
    auto st = fs().lstat(out);
    // Below a confined root a link on the way already fails the lookup (ELOOP).
    if ((st.ok() && st->type == FileType::Symlink) || (!st.ok() && st.error().code == ELOOP))
      return own_error(ErrorKind::PermissionDenied,
                       "path goes through a symbolic link, which the " + std::string(label) +
                           " does not follow");
  }
  return out;
}

bool is_within(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  // The prefix must end at a component border: "/p/Act" does not contain "/p/Act One". A folder
  // ending in "/", such as the root, brings its own border.
  return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

// The root itself gives an empty text; a path that does not start with the root is kept whole,
// with only its backslashes turned.
std::string relative_text(const std::string& root, const std::string& path) {
  std::string rest = path;
  if (path.compare(0, root.size(), root) == 0) {
    rest = path.substr(root.size());
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  }
  for (char& c : rest)
    if (c == '\\') c = '/';
  return rest;
}

// Process id and counter in hex, run together: process 0x1a2b with counter 3 gives "1a2b3". At
// most 8 + 16 digits and the null, which fits the buffer.
std::string unique_suffix() {
  std::uint64_t n = suffix_counter.fetch_add(1, std::memory_order_relaxed);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%x%llx", static_cast<unsigned>(platform::process_id()),
                static_cast<unsigned long long>(n));
  return buf;
}

std::string join_path(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// "/a/b/" gives "/a", "/a" gives "/", and both "/" and a bare "a" give nothing.
std::string parent_of(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/" || p.empty()) return {};
  size_t k = p.rfind('/');
  if (k == std::string::npos) return {};
  if (k == 0) return "/";
  return p.substr(0, k);
}

std::string last_name(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t k = p.rfind('/');
  std::string n = k == std::string::npos ? p : p.substr(k + 1);
  if (n == ".." || n == "." || n == "/") return {};
  return n;
}

// Made valid UTF-8 before it is measured, since replacements can lengthen the name and the cut
// below relies on whole letters.
std::string temp_base_name(const std::string& path) {
  std::string name = last_name(path);
  if (name.empty()) return "file";
  name = utf8_lossy(name);
  if (name.size() <= 200) return name;
  // name[cut] is the first byte dropped. While it continues a letter the cut moves back, so a
  // two-byte letter at 199 and 200 goes entirely and 199 bytes remain.
  size_t cut = 200;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// Beside the target, so that renaming it into place stays on one file system. Only the path is
// made here, no file.
std::string temp_path_for(const std::string& target) {
  return join_path(parent_of(target), "." + temp_base_name(target) + "." + unique_suffix() + ".tmp");
}

bool is_icloud_placeholder(const std::string& path) {
  std::string name = last_name(path);
  if (name.empty()) return false;
  // A file that is there is no placeholder, and an error other than NotFound says nothing about
  // absence, so both answer false before the sibling is looked for.
  auto st = fs().stat(path);
  if (st.ok() || st.error().kind != ErrorKind::NotFound) return false;
  return fs().lstat(join_path(parent_of(path), "." + name + ".icloud")).ok();
}

Status refuse_icloud_placeholder(const std::string& path) {
  if (is_icloud_placeholder(path)) return own_error(ErrorKind::Other, kIcloudRefusal);
  return ok_status();
}

}  // namespace vorlandine::vault

namespace vorlandine::vault {
// Unlike path_key this keeps the case and trailing slashes.
std::string nfc_text(std::string_view s) { return to_u8(nfc(to_u16(s))); }
}  // namespace vorlandine::vault
