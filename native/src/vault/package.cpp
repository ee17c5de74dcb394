/*
 * Reads a folder-shaped document into memory as a flat list of relative paths and bytes. It walks
 * the tree with an explicit stack, checks depth, file count and total size on the way, and sorts
 * at the end so the result does not depend on listing order.
 */
#include "vault/package.hpp"

#include <algorithm>

#include "vault/core.hpp"
#include "vault/file_ops.hpp"
#include "vault/listing.hpp"

namespace vorlandine::vault {

Result<std::optional<std::vector<PackageFile>>> read_package(const std::string& path) {
  using Answer = std::optional<std::vector<PackageFile>>;
  // lstat does not follow links, so a link to a folder is answered as no package.
  auto look = VTRY(fs().lstat(path));
  if (look.type != FileType::Directory) return Answer();

  struct Pending {
    std::string dir, rel;
    int depth;
  };
  std::vector<Pending> stack{{path, "", 0}};
  std::vector<PackageFile> files;
  std::uint64_t total = 0;
  while (!stack.empty()) {
    Pending at = std::move(stack.back());
    stack.pop_back();
    auto entries = VTRY(fs().list_dir(at.dir));
    for (const auto& e : entries) {
      const std::string name = utf8_lossy(e.name);
      const std::string rel = at.rel.empty() ? name : at.rel + "/" + name;
      const std::string full = join_path(at.dir, e.name);
      if (e.stat.type == FileType::Symlink) continue;
      if (e.stat.type == FileType::Directory) {
        // The package itself has depth 0. With a limit of 16, a folder at depth 16 is still read
        // but a folder inside it is refused.
        if (at.depth >= kMaxPackageDepth) return own_error(ErrorKind::InvalidData, kTooManyPackageFiles);
        stack.push_back({full, rel, at.depth + 1});
        continue;
      }
      if (files.size() >= kMaxPackageFiles) return own_error(ErrorKind::InvalidData, kTooManyPackageFiles);
      // The listed size turns a big file away before it is read; the check below counts the bytes
      // really read, in case the file grew.
      if (total + e.stat.size > kMaxDocumentBytes) return document_too_large();
      std::string bytes = VTRY(read_document(full));
      total += bytes.size();
      if (total > kMaxDocumentBytes) return document_too_large();
      files.push_back({rel, std::move(bytes)});
    }
  }
  // std::string compares as unsigned bytes, a prefix first.
  std::stable_sort(files.begin(), files.end(), [](const PackageFile& a, const PackageFile& b) { return a.path < b.path; });
  return Answer(std::move(files));
}

}  // namespace vorlandine::vault
