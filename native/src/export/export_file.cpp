#include "export/export_file.hpp"

#include <cerrno>

#include "base/strict_base64.hpp"
#include "formats/user_formats.hpp"
#include "platform/fs_ops.hpp"
#include "vault/core.hpp"
#include "vault/file_ops.hpp"
#include "vault/io_error.hpp"

namespace vorlandine::exports {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trim(std::string s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_blank(s[a])) ++a;
  while (b > a && is_blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string without_trailing_dots(std::string s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s;
}

Status write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = fs().write(fd, bytes.data() + done, bytes.size() - done);
    if (!n.ok()) {
      if (n.error().code == EINTR) continue;
      return n.take_error();
    }
    done += *n;
  }
  return ok_status();
}

Status make_folders(const std::string& path) {
  std::string at;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    at = path.substr(0, next);
    if (!at.empty()) {
      Status s = fs().mkdir(at);
      if (!s.ok() && s.error().code != EEXIST) return s;
    }
    i = next + 1;
  }
  auto st = fs().stat(path);
  if (!st.ok()) return st.take_error();
  if (st->type != FileType::Directory) return sys_error(ENOTDIR);
  return ok_status();
}

}  // namespace

std::optional<ExportKind> export_kind(std::string_view kind) {
  if (kind == "pdf") return ExportKind{"pdf", "Export PDF", "PDF", "pdf", "Script.pdf"};
  if (kind == "docx") return ExportKind{"docx", "Export .docx", ".docx", "docx", "Script.docx"};
  if (kind == "odt") return ExportKind{"odt", "Export .odt", ".odt", "odt", "Script.odt"};
  return std::nullopt;
}

std::string unknown_kind_text(std::string_view kind) { return "cannot export a " + std::string(kind) + " file"; }

Decoded decode_export_bytes(std::string_view text) {
  if (text.size() > kMaxExportBase64) return {{}, std::string(kTooLarge)};
  auto decoded = decode_base64_strict(text);
  if (decoded.index() == 1) {
    // The shared decoder leaves the length out; the page is told it.
    if (std::get<1>(decoded) == "Invalid input length.") return {{}, "Invalid input length: " + std::to_string(text.size())};
    return {{}, std::get<1>(decoded)};
  }
  if (std::get<0>(decoded).size() > kMaxExportBytes) return {{}, std::string(kTooLarge)};
  return {std::move(std::get<0>(decoded)), {}};
}

std::string proposed_name(std::string_view suggested, const ExportKind& kind) {
  // Both separators count: a name from the script can never choose a folder.
  std::string_view last = suggested;
  std::size_t cut = last.find_last_of("/\\");
  if (cut != std::string_view::npos) last = last.substr(cut + 1);
  if (last == "." || last == "..") last = {};
  std::string cleaned = without_trailing_dots(trim(formats::sanitize_file_name(last, 255)));
  return cleaned.empty() ? kind.default_name : cleaned;
}

Written write_export(const std::string& path, std::string_view bytes) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= path.size() || path.substr(slash + 1) == "." ||
      path.substr(slash + 1) == "..")
    return {{}, "export path has no parent directory or file name"};
  auto written = vault::write_atomically(path, bytes);
  if (!written.ok()) return {{}, vault::describe_io_error(written.take_error())};
  return {vault::utf8_lossy(path), {}};
}

std::string print_file_stem(std::string_view job_title) {
  std::string stem = without_trailing_dots(trim(formats::sanitize_file_name(job_title, 100)));
  return stem.empty() ? "Vorlandine" : stem;
}

Written write_print_file(const std::string& folder, std::string_view job_title, std::string_view bytes) {
  if (Status made = make_folders(folder); !made.ok()) return {{}, vault::describe_io_error(made.take_error())};
  // A file still open in a viewer, or a folder, stays; a listing that fails skips this.
  if (auto entries = fs().list_dir(folder); entries.ok())
    for (const auto& e : *entries)
      if (e.stat.type != FileType::Directory) (void)fs().unlink(folder + "/" + e.name);
  const std::string path = folder + "/" + print_file_stem(job_title) + ".pdf";
  (void)fs().unlink(path);
  auto opened = fs().open(path, OpenMode::CreateNew, 0600);
  if (!opened.ok()) return {{}, vault::describe_io_error(opened.take_error())};
  Status s = write_all(*opened, bytes);
  Status c = fs().close(*opened);
  if (!s.ok()) return {{}, vault::describe_io_error(s.take_error())};
  if (!c.ok()) return {{}, vault::describe_io_error(c.take_error())};
  return {path, {}};
}

}  // namespace vorlandine::exports
