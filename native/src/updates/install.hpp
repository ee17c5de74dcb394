#pragma once
// The install on this system: the verified archive (an uncompressed ustar tar of
// the new install folder) is unpacked into a private folder under app data,
// refusing any entry that is not a plain file or folder inside it; that folder
// then takes the install folder's place in one exchange, and the new program is
// started in place of this one with an argument vector, never through a shell.
// The manifest that offered the update is not signed, the archive is: its file
// `version` (the version alone, a line end allowed) must name the version offered,
// and that must be newer than the running one, so an older signed archive offered
// under a newer number is never installed.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/updater_host.hpp"

namespace vorlandine::updates {

// Unpacks into `dest`, an empty folder, creating nothing outside it and following
// no link. nullopt, or why the archive was refused.
std::optional<std::string> unpack_archive(std::string_view tar, const std::filesystem::path& dest);

inline constexpr const char* kNotTheVersionOffered = "the update archive is not the version it was offered as";
inline constexpr const char* kNotNewer = "the update archive is not newer than the running version";

class LinuxInstaller final : public Installer {
 public:
  struct Plan {
    std::filesystem::path staging_root;  // under app data; made private (0700)
    std::filesystem::path install_dir;   // the folder that holds the program
    std::string program = "vorlandine";  // its name inside the install folder
    std::vector<std::string> arguments;  // after the program's path
    std::string running_version;         // the program's own, which the update must pass
  };
  // Replaces this process, so the real one answers only when it could not; a
  // test's answers nullopt for "started".
  using Exec = std::function<std::optional<std::string>(const std::string& path, const std::vector<std::string>& argv)>;

  LinuxInstaller(Plan plan, Exec exec = exec_program);
  std::optional<std::string> install(const PendingUpdate& update) override;

  static std::optional<std::string> exec_program(const std::string& path, const std::vector<std::string>& argv);

 private:
  Plan plan_;
  Exec exec_;
};

}  // namespace vorlandine::updates
