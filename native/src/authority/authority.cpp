/*
 * Hands out random handles for folders and later turns a handle back into its path, so that a
 * caller can name a folder without sending the path itself. Paths are brought to canonical form
 * before they are stored or compared, and the table of grants is shared under mu_. A folder below
 * a granted one passes through join_inside, a second check on the canonical result, and then the
 * ordinary grant. Handles come from a keyed hash whose random keys belong to each thread.
 */
#include "authority/authority.hpp"

#include <array>
#include <cctype>
#include <cstring>

#include "authority/paths.hpp"
#include "platform/fs_ops.hpp"
#include "platform/process.hpp"

namespace vorlandine::authority {

nlohmann::ordered_json FolderGrant::to_json() const {
  nlohmann::ordered_json j;
  j["handle"] = handle;
  j["path"] = path;
  return j;
}

namespace {

// b must lie between 1 and 63; with 0 the right shift would be by 64, which is undefined for a
// 64-bit value.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

struct ThreadKeys {
  std::uint64_t k0 = 0, k1 = 0;
  ThreadKeys() {
    std::array<std::uint64_t, 2> keys{};
    // Throwing here keeps a handle from ever being made with the zeroed keys, which anyone could
    // compute.
    if (!platform::read_random(reinterpret_cast<unsigned char*>(keys.data()), sizeof keys))
      throw std::runtime_error("the system's random source failed");
    k0 = keys[0];
    k1 = keys[1];
  }
};

// Fills from the right, so the width is fixed and leading zeros stay: 0x1f gives fourteen zeros
// and then "1f".
std::string hex16(std::uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = digits[v & 0xf];
    v >>= 4;
  }
  return s;
}

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, const unsigned char* data,
                      std::size_t len) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  // The bytes that fill whole 8-byte words. A length of 13 gives 8 here and leaves 5 bytes for the
  // last word.
  std::size_t full = len - len % 8;
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t m = 0;
    // Assembled byte by byte, lowest first, so the result does not depend on the machine's byte
    // order or on the alignment of data.
    for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(data[i + b]) << (8 * b);
    s.v3 ^= m;
    for (int r = 0; r < c_rounds; ++r) s.round();
    s.v0 ^= m;
  }
  // The length takes the top byte and the at most 7 remaining bytes fit below it, so inputs that
  // differ only in trailing zero bytes still give different last words.
  std::uint64_t last = static_cast<std::uint64_t>(len & 0xff) << 56;
  for (std::size_t b = 0; b < len % 8; ++b) last |= static_cast<std::uint64_t>(data[full + b]) << (8 * b);
  s.v3 ^= last;
  for (int r = 0; r < c_rounds; ++r) s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int r = 0; r < d_rounds; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const unsigned char* data, std::size_t len) {
  return siphash(1, 3, k0, k1, data, len);
}

std::string new_grant_handle() {
  thread_local ThreadKeys keys;
  // The keys are copied before the step, so this handle uses the old pair and the thread's next
  // handle a new one.
  const std::uint64_t k0 = keys.k0, k1 = keys.k1;
  keys.k0 += 1;  // no two states of a thread share their keys
  std::string out;
  // Hashing the counters 0 and 1 under the same keys gives two halves of 16 digits, a handle of
  // 32.
  for (std::uint64_t i = 0; i < 2; ++i) {
    unsigned char bytes[8];
    for (int b = 0; b < 8; ++b) bytes[b] = static_cast<unsigned char>(i >> (8 * b));
    out += hex16(siphash13(k0, k1, bytes, 8));
  }
  return out;
}

GrantResult Authority::grant_folder(const std::string& path) {
  // The disk is consulted before the lock is taken, so a slow file system does not hold up other
  // threads' lookups.
  PathResult canon = canonical_form(path);
  if (!canon.ok()) return {std::nullopt, canon.error};
  if (!is_directory(canon.path)) return {std::nullopt, kNotAvailable};
  std::lock_guard lock(mu_);
  std::string handle = new_grant_handle();
  while (grants_.count(handle)) handle = new_grant_handle();
  // Granting the same folder again adds a second handle; the first one stays valid.
  grants_.emplace(handle, canon.path);
  return {FolderGrant{handle, canon.path}, ""};
}

std::optional<std::string> Authority::granted_path(std::string_view handle) const {
  std::lock_guard lock(mu_);
  auto it = grants_.find(handle);
  if (it == grants_.end()) return std::nullopt;
  // Returns a copy, so the caller keeps nothing that points into the map once the lock is gone.
  return it->second;
}

GrantResult Authority::grant_folder_below(std::string_view handle, std::string_view relative) {
  // mu_ is not held across this method: granted_path and grant_folder each take it for themselves.
  auto root = granted_path(handle);
  if (!root) return {std::nullopt, kUnknownHandle};
  JoinResult joined = join_inside(*root, relative, "chosen folder");
  if (!joined.ok()) return {std::nullopt, joined.error};
  PathResult canon = canonical_form(joined.path);
  if (!canon.ok()) return {std::nullopt, canon.error};
  // join_inside judged the names as written; this compares where the canonical path really lies
  // with the granted root.
  if (!at_or_below(canon.path, *root)) return {std::nullopt, kOutsideChosen};
  return grant_folder(canon.path);
}

bool Authority::is_granted_folder(const std::string& path) const {
  PathResult canon = canonical_form(path);
  if (!canon.ok()) return false;
  std::lock_guard lock(mu_);
  for (const auto& [handle, granted] : grants_)
    if (same_components(granted, canon.path)) return true;
  return false;
}

// Only the folders are made canonical here; path is compared as given, so the caller must pass it
// in canonical form. Unset folders and ones that cannot be resolved match nothing.
bool inside_any_folder(const std::vector<std::optional<std::string>>& folders, const std::string& path) {
  for (const auto& folder : folders) {
    if (!folder) continue;
    PathResult canon = canonical_form(*folder);
    if (!canon.ok()) continue;
    if (at_or_below(path, canon.path)) return true;
  }
  return false;
}

JoinResult join_inside(const std::string& base, std::string_view relative, std::string_view label) {
  const std::string escapes = "path escapes the " + std::string(label);
  const std::string through_link =
      "path goes through a symbolic link, which the " + std::string(label) + " does not follow";
  if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) return {"", escapes};
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i <= relative.size()) {
    std::size_t j = i;
    while (j < relative.size() && relative[j] != '/' && relative[j] != '\\') ++j;
    names.emplace_back(relative.substr(i, j - i));
    i = j + 1;
  }
  // A drive prefix ("C:") only means something as the first name.
  if (!names.empty() && names.front().size() == 2 && std::isalpha(static_cast<unsigned char>(names.front()[0])) &&
      names.front()[1] == ':')
    return {"", escapes};
  // All names are checked before the first lstat, so a path with ".." is refused without touching
  // the disk.
  for (const auto& n : names)
    if (n == "..") return {"", escapes};
  std::string path = base;
  for (const auto& n : names) {
    if (n.empty() || n == ".") continue;
    // A base that already ends in a slash gets no second one: "/" and "a" give "/a".
    path += (path.empty() || path.back() != '/') ? "/" + n : n;
    // Each step below the base is looked at as the path grows, so a link in the middle is found
    // too. A name that does not exist passes, and the result may therefore name something not yet
    // there.
    auto st = fs().lstat(path);
    if (st.ok() && st->type == FileType::Symlink) return {"", through_link};
  }
  return {path, ""};
}

}  // namespace vorlandine::authority
