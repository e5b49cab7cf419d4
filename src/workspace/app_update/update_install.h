#pragma once

// Installing a downloaded and verified update over the installed program. The artifact is
// a compressed tar archive holding one top-level folder, the whole installed tree. It is
// extracted into a private staging folder beside the install root (so the swap is a rename
// on one file system) and the two trees are exchanged in one step; the program keeps
// running from its open files and the new version starts at the restart.
//
// The archive is outside input: entries with absolute paths or "..", links that lead out
// of the tree, hard links, devices, FIFOs and sockets are refused, set-id and sticky bits
// are dropped, and the total size and number of entries are capped. A failure before the
// exchange leaves the installed tree untouched; only folders this installation made are
// ever removed. Blocking; run on the pool for blocking calls.

#include "platform/base/error.h"
#include "workspace/app_update/app_update_records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace workspace::app_update {

struct ArchiveLimits {
    std::uint64_t max_total_bytes = std::uint64_t { 2 } << 30; // 2 GiB unpacked
    std::uint64_t max_entries = 100'000;
};

// The installed tree of the running program: NORLA_UPDATE_INSTALL_ROOT when it holds an
// absolute path (a test installation), else the folder above the "bin" folder that holds
// the executable ("<root>/bin/norla"). Errors: "failed to resolve current executable",
// "auto update requires running from an installed tree, current executable is <path>".
[[nodiscard]] Result<std::filesystem::path> running_install_root();

// Installs into the running program's tree.
[[nodiscard]] Result<void> install_update_artifact(const ReadyToInstallAppUpdate& ready);

// Installs the archive at `ready.artifact_path` into `install_root`; the archive's one
// top-level folder must hold an executable bin/<program>. Errors, by their outermost
// message: "failed to create update staging folder <dir>", "failed to extract update
// artifact <path>" (its cause names what was refused: "second top-level entry <name>",
// "top-level file <name>", "the top-level entry is not a folder", "the update holds no
// program bin/<program>", a refused entry, corrupt compressed data or a limit), "failed
// to swap in the updated program at <root>".
[[nodiscard]] Result<void> install_update_into(const ReadyToInstallAppUpdate& ready,
    const std::filesystem::path& install_root, ArchiveLimits limits = {}, const std::string& program = "norla");

// Restarting into the installed version: by default the program replaces itself with the
// executable now in the install root, with the same arguments. Tests put in their own.
using RestartHook = std::function<void()>;
void set_restart_hook(RestartHook hook);
void restart_into_installed_update();

} // namespace workspace::app_update
