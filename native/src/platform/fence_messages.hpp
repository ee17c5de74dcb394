#pragma once

namespace vorlandine {

// Sent by the fence extension to the view once a page's requests are fenced.
inline constexpr const char* kFenceReadyMessage = "vorlandine-fence-ready";
// The extension's folder beside the executable, and its one module.
inline constexpr const char* kFenceExtensionDir = "vorlandine-webext";
inline constexpr const char* kFenceModuleName = "libvorlandine_fence.so";

}  // namespace vorlandine
