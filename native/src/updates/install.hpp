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

// The folder an install made for itself holds this marker, owned by the user,
// naming everything the install put there; an update replaces no other folder.
inline constexpr const char* kInstallMarker = ".vorlandine-install";
inline constexpr const char* kInstallMarkerFirstLine = "Vorlandine install folder";
bool is_install_folder(const std::filesystem::path& dir);
// "download" for a copy in its own install folder; "local" for one run from anywhere
// else (a build folder, ~/bin), which nothing updates.
std::string install_channel(const std::filesystem::path& program_dir);
inline constexpr const char* kNotAnInstallFolder =
    "this copy of Vorlandine is not in an install folder of its own, so no update is installed into it";

// What earlier installs left in the update folder (the version replaced, a
// partial unpacking), removed at start.
void remove_earlier_installs(const std::filesystem::path& staging_root);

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
