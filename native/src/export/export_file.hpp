#pragma once
// The host's half of delivering an export: the file's kind, its bytes decoded
// from the page's Base64 under the size limit, the atomic write where the
// writer chose, and the private print folder the system's PDF handler reads.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorlandine::exports {

inline constexpr std::size_t kMaxExportBytes = 268435456;   // 256 MiB
inline constexpr std::size_t kMaxExportBase64 = 357913944;  // the Base64 length of exactly that
inline constexpr std::string_view kTooLarge = "the export is too large (maximum 256 MB)";

struct ExportKind {
  std::string kind;
  std::string title;
  std::string filter_name;
  std::string extension;
  std::string default_name;
};

// The row of a kind, matched exactly; none for any other kind.
std::optional<ExportKind> export_kind(std::string_view kind);
std::string unknown_kind_text(std::string_view kind);

// The bytes, or the error text in `error`.
struct Decoded {
  std::string bytes;
  std::string error;
};
Decoded decode_export_bytes(std::string_view text);
// The same checks without keeping the bytes: the error text, or "" when the
// text decodes. The writers below then decode it as they write.
std::string check_export_base64(std::string_view text);

// Exports held at once (decoded into their files, or waiting for the save
// dialog); one more is refused with kBusy until one is done.
inline constexpr int kMaxExportsInFlight = 2;
inline constexpr std::string_view kBusy = "another export is still being written; try again when it is done";
class ExportSlot {
 public:
  static std::shared_ptr<ExportSlot> take();  // none when every slot is in use
  ~ExportSlot();
  ExportSlot(const ExportSlot&) = delete;
  ExportSlot& operator=(const ExportSlot&) = delete;

 private:
  ExportSlot() = default;
};

// The name the save dialog proposes: the last component of what the page sent
// (folder parts ignored), cleaned of what a file name may not hold; the kind's
// default when nothing is left.
std::string proposed_name(std::string_view suggested, const ExportKind& kind);

// The written path as text, or the error text.
struct Written {
  std::string path;
  std::string error;
};
Written write_export(const std::string& path, std::string_view bytes);
// From checked Base64, decoded piece by piece into the file.
Written write_export_base64(const std::string& path, std::string_view base64);

// The print file's name without ".pdf".
std::string print_file_stem(std::string_view job_title);

// Empties `folder` (what cannot be removed stays), then writes the job's file
// there: its path, or the error text.
Written write_print_file(const std::string& folder, std::string_view job_title, std::string_view bytes);
Written write_print_file_base64(const std::string& folder, std::string_view job_title, std::string_view base64);

}  // namespace vorlandine::exports
