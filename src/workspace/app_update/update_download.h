#pragma once

// Fetching an offered update into the updates folder and checking it against what the
// backend announced: exactly `size` bytes whose SHA-256 is `sha256`. Blocking; run on the
// pool for blocking calls.
//
// Only https addresses are fetched, redirects included (plain http only from a loopback
// address, for tests). The transfer stops as soon as more bytes arrive than announced,
// has connect and stall time-outs but no limit on its total time, and is written to
// "<name>.part", created privately and moved to "<name>" once verified. Nothing but the
// regular files it made is ever deleted.

#include "platform/base/error.h"
#include "workspace/app_update/app_update_records.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace workspace::app_update {

// "<data dir>/updates"; none without a data directory.
[[nodiscard]] std::optional<std::filesystem::path> updates_dir();

// The file name of the artifact at `url`: its last path segment without the query, trimmed
// ("norla-<version>-update.bin" when that is empty), with every character other than
// ASCII letters, digits, ".", "_" and "-" replaced by "_". A name that would be hidden or
// special ("", ".", "..", starting with ".") becomes "norla-update.bin".
[[nodiscard]] std::string update_artifact_file_name(std::string_view url, std::string_view version);

// Whether the download may go to `url`: https anywhere, http only to a loopback host.
[[nodiscard]] Result<void> check_download_url(std::string_view url);

// The SHA-256 of the file's bytes as 64 lower-case hex digits ("failed to open <path>",
// "failed to read <path>").
[[nodiscard]] Result<std::string> sha256_hex(const std::filesystem::path& path);

// Downloads and verifies the artifact of `update`. Errors, by their outermost message:
// "missing system config directory", "failed to create updates directory <dir>", "failed
// to download update artifact from <url>", "update artifact download failed with status
// <status>", "failed to create temp artifact <path>", "failed while writing <path>",
// "update artifact size mismatch: expected <n> bytes, got <m> bytes", "update artifact
// checksum mismatch", "failed to move update artifact into place <path>".
[[nodiscard]] Result<ReadyToInstallAppUpdate> download_update_artifact(const AvailableAppUpdate& update);

} // namespace workspace::app_update
