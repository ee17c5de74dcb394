/*
 * Resolves paths through the file-system layer and compares them as lists of names, with failures
 * returned as text. The comparisons all rest on components, which ignores repeated and trailing
 * slashes but keeps "." and ".." as ordinary names. Paths therefore need canonical_form first if
 * links or dots may occur in them.
 */
#include "authority/paths.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/fs_ops.hpp"

namespace vorlandine::authority {

namespace {

// The words the page knows for the common errors; never a locale's translation.
const char* fixed_words(int code) {
  switch (code) {
    case EPERM: return "Operation not permitted";
    case ENOENT: return "No such file or directory";
    case EIO: return "Input/output error";
    case EACCES: return "Permission denied";
    case EBUSY: return "Device or resource busy";
    case EEXIST: return "File exists";
    case ENOTDIR: return "Not a directory";
    case EISDIR: return "Is a directory";
    case EINVAL: return "Invalid argument";
    case ENOSPC: return "No space left on device";
    case EROFS: return "Read-only file system";
    case ENAMETOOLONG: return "File name too long";
    case ELOOP: return "Too many levels of symbolic links";
    default: return nullptr;
  }
}

}  // namespace

std::string os_error_text(int code) {
  const char* words = fixed_words(code);
  std::string text = words ? words : "Unknown error";
  if (!words) {
    char buf[128];
    // This form of strerror_r may return a fixed string and leave buf untouched, so only the
    // returned pointer is read.
    const char* msg = strerror_r(code, buf, sizeof buf);
    if (msg && *msg) text = msg;
  }
  // ENOENT becomes "No such file or directory (os error 2)", while ELOOP, 40 on Linux, keeps its
  // words but gets no number.
  if (code > 0 && code <= 34) text += " (os error " + std::to_string(code) + ")";
  return text;
}

PathResult canonical_form(const std::string& path) {
  if (path.empty()) return {"", os_error_text(ENOENT)};
  auto resolved = fs().realpath(path);
  // The layer's own refusals (a null character) carry no number: an invalid argument.
  if (!resolved.ok()) return {"", os_error_text(resolved.error().code ? resolved.error().code : EINVAL)};
  return {std::move(*resolved), ""};
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  // The root is an entry of its own, so "/a" and "a" differ; "/a//b/" gives "/", "a", "b".
  if (!path.empty() && path.front() == '/') out.emplace_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    // After trailing slashes j equals i, and no empty name is added.
    if (j > i) out.emplace_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

bool at_or_below(std::string_view path, std::string_view folder) {
  auto p = components(path);
  auto f = components(folder);
  // Without the first test an empty folder would match every path; the second keeps p[i] in range.
  if (f.empty() || f.size() > p.size()) return false;
  for (std::size_t i = 0; i < f.size(); ++i)
    if (p[i] != f[i]) return false;
  return true;
}

bool same_components(std::string_view a, std::string_view b) { return components(a) == components(b); }

bool strictly_below(std::string_view path, std::string_view folder) {
  return at_or_below(path, folder) && !same_components(path, folder);
}

// A failed stat, as for a missing path, counts as not a directory.
bool is_directory(const std::string& path) {
  auto st = fs().stat(path);
  return st.ok() && st->type == FileType::Directory;
}

}  // namespace vorlandine::authority
