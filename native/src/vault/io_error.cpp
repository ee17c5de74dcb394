/*
 * Turns a file error into fixed wording chosen by its code or, failing that, its kind.
 * describe_io_error is the centre: code 0 marks an error that carries its own text, and other
 * codes go through a switch. refused and lock_held_error build errors with code 0, so that their
 * text later comes back from describe_io_error unchanged.
 */
#include "vault/io_error.hpp"

#include <cerrno>

namespace vorlandine::vault {

// The enum value is the index, unchecked, so the words must stay in the order of ErrorKind, with
// one entry for each kind.
std::string_view kind_description(ErrorKind kind) {
  static constexpr std::string_view words[] = {
      "entity not found", "permission denied", "connection refused", "connection reset",
      "host unreachable", "network unreachable", "connection aborted", "not connected",
      "address in use", "address not available", "network down", "broken pipe",
      "entity already exists", "operation would block", "not a directory", "is a directory",
      "directory not empty", "read-only filesystem or storage medium",
      "filesystem loop or indirection limit (e.g. symlink loop)", "stale network file handle",
      "invalid input parameter", "invalid data", "timed out", "write zero", "no storage space",
      "seek on unseekable file", "quota exceeded", "file too large", "resource busy",
      "executable file busy", "deadlock", "cross-device link or rename", "too many links",
      "invalid filename", "argument list too long", "operation interrupted", "unsupported",
      "unexpected end of file", "out of memory", "in progress", "other error",
      "uncategorized error"};
  return words[static_cast<int>(kind)];
}

std::string describe_io_error(const IoError& e) {
  // Own text wins; the kind's words fill in when it is empty. For a nonzero code the text is
  // ignored.
  if (e.code == 0) return e.text.empty() ? std::string(kind_description(e.kind)) : e.text;
  switch (e.code) {
    // A file where a folder was expected is a missing path, as on the other hosts.
    case ENOENT:
    case ENOTDIR: return "No such file or directory";
    case EACCES:
    case EPERM: return "Permission denied";
    case EROFS: return "Read-only file system";
    // Linux's nearest to another program holding the file.
    case kSharingViolation:
    // These two constants share a switch with the errno values, so they must differ from each of
    // them or the switch will not compile.
    case kLockViolation:
    case EBUSY:
    case ETXTBSY: return kInUseText;
    case ENOSPC: return "No space left on device";
    case EEXIST: return "File exists";
    case EDQUOT: return "Disk quota exceeded";
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case EREMOTEIO: return "Input/output error";
    default: return std::string(kind_description(e.kind));
  }
}

// taken is an lvalue, so the inner call picks the const overload and does not recurse.
std::string describe_io_error(IoError&& e) {
  IoError taken = std::move(e);
  return describe_io_error(taken);
}

// Code 0 is what keeps the word: with the original code, the switch would return the plain words
// and drop the prefix.
IoError refused(std::string_view word, const IoError& error) {
  return IoError{error.kind, 0, std::string(word) + ": " + describe_io_error(error)};
}

IoError lock_held_error() { return IoError{ErrorKind::WouldBlock, 0, kLockHeldText}; }

}  // namespace vorlandine::vault
