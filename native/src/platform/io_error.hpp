#pragma once
// The error value every file operation answers, and a small result type.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vorlandine {

// Standard categories, in the order of their descriptions (describe_io_error).
enum class ErrorKind : int {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  Other,
  Uncategorized,
};

// System conditions Linux never reports but another program holding a file
// would cause elsewhere; the fault layer injects them.
inline constexpr int kSharingViolation = -32;
inline constexpr int kLockViolation = -33;

struct IoError {
  ErrorKind kind = ErrorKind::Other;
  int code = 0;      // errno (or one of the conditions above); 0 when none
  std::string text;  // the program's own words; used only when code is 0
};

ErrorKind kind_of_errno(int code);
IoError sys_error(int code);
IoError own_error(ErrorKind kind, std::string text);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(IoError error) : v_(std::in_place_index<1>, std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const IoError& error() const { return std::get<1>(v_); }
  IoError take_error() { return std::move(std::get<1>(v_)); }

 private:
  std::variant<T, IoError> v_;
};

using Status = Result<std::monostate>;
inline Status ok_status() { return Status(std::monostate{}); }

}  // namespace vorlandine

// Propagate an error from an expression of type Result<T>/Status (GNU statement expression).
#define VTRY(expr)                                        \
  ({                                                      \
    auto vtry_r_ = (expr);                                \
    if (!vtry_r_.ok()) return vtry_r_.take_error();       \
    std::move(vtry_r_.value());                           \
  })
