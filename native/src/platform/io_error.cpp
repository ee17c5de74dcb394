/*
 * Builds IoError values from two sources. sys_error takes an errno value, sorts it into a kind
 * through kind_of_errno and keeps the number; own_error takes a kind and a text for failures the
 * program finds itself.
 */
#include "platform/io_error.hpp"

#include <cerrno>

namespace vorlandine {

ErrorKind kind_of_errno(int code) {
  switch (code) {
    // These two share the default's result but are named here explicitly. Their values must differ
    // from every errno below, or the switch would not compile.
    case kSharingViolation:
    case kLockViolation: return ErrorKind::Uncategorized;
    case ENOENT: return ErrorKind::NotFound;
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case ECONNREFUSED: return ErrorKind::ConnectionRefused;
    case ECONNRESET: return ErrorKind::ConnectionReset;
    case EHOSTUNREACH: return ErrorKind::HostUnreachable;
    case ENETUNREACH: return ErrorKind::NetworkUnreachable;
    case ECONNABORTED: return ErrorKind::ConnectionAborted;
    case ENOTCONN: return ErrorKind::NotConnected;
    case EADDRINUSE: return ErrorKind::AddrInUse;
    case EADDRNOTAVAIL: return ErrorKind::AddrNotAvailable;
    case ENETDOWN: return ErrorKind::NetworkDown;
    case EPIPE: return ErrorKind::BrokenPipe;
    case EEXIST: return ErrorKind::AlreadyExists;
    // On Linux EAGAIN has the same value, so this covers both and a separate case for it would be
    // a duplicate.
    case EWOULDBLOCK: return ErrorKind::WouldBlock;
    case ENOTDIR: return ErrorKind::NotADirectory;
    case EISDIR: return ErrorKind::IsADirectory;
    case ENOTEMPTY: return ErrorKind::DirectoryNotEmpty;
    case EROFS: return ErrorKind::ReadOnlyFilesystem;
    case ELOOP: return ErrorKind::FilesystemLoop;
    case ESTALE: return ErrorKind::StaleNetworkFileHandle;
    case EINVAL: return ErrorKind::InvalidInput;
    case ETIMEDOUT: return ErrorKind::TimedOut;
    case ENOSPC: return ErrorKind::StorageFull;
    case ESPIPE: return ErrorKind::NotSeekable;
    case EDQUOT: return ErrorKind::QuotaExceeded;
    case EFBIG: return ErrorKind::FileTooLarge;
    case EBUSY: return ErrorKind::ResourceBusy;
    case ETXTBSY: return ErrorKind::ExecutableFileBusy;
    case EDEADLK: return ErrorKind::Deadlock;
    case EXDEV: return ErrorKind::CrossesDevices;
    case EMLINK: return ErrorKind::TooManyLinks;
    case ENAMETOOLONG: return ErrorKind::InvalidFilename;
    case E2BIG: return ErrorKind::ArgumentListTooLong;
    case EINTR: return ErrorKind::Interrupted;
    case ENOSYS:
    case EOPNOTSUPP: return ErrorKind::Unsupported;
    case ENOMEM: return ErrorKind::OutOfMemory;
    case EINPROGRESS: return ErrorKind::InProgress;
    // A code without a case, such as EIO, loses only its kind; sys_error still carries the number.
    default: return ErrorKind::Uncategorized;
  }
}

// The text stays empty: ENOENT gives NotFound, code 2 and no text.
IoError sys_error(int code) { return IoError{kind_of_errno(code), code, {}}; }

// Code 0 is no errno value, so it marks an error that did not come from a system call.
IoError own_error(ErrorKind kind, std::string text) { return IoError{kind, 0, std::move(text)}; }

}  // namespace vorlandine
