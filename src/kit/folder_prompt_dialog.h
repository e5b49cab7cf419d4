#pragma once

// The application's own folder prompt, for desktops with neither a portal nor a folder
// chooser program: a dialog in the active window (else the first one) with a path input
// that completes folder names. Tab, or a click on a suggestion, completes; Enter or OK
// accepts an existing folder and says under the input why anything else is refused;
// Escape or Cancel ends with nothing. The folder being typed in is read once per change
// of folder, on the blocking pool, at most `kMaxFolderEntries` entries of it. UI thread.

#include "gui/folder_prompt.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// How many entries of one folder are read for completion; a folder with more completes
// from the first ones the system lists.
inline constexpr std::size_t kMaxFolderEntries = 4096;
// How many suggestions the dialog shows under the input.
inline constexpr std::size_t kShownSuggestions = 8;

// The sub-folders of `folder` (links to folders included), sorted by bytes, read from at
// most `limit` of its entries. Names that are not UTF-8 or hold a control character are
// left out: they could not be typed back. Nothing when the folder cannot be read.
// Blocking.
std::vector<std::string> list_subfolders(const std::filesystem::path& folder, std::size_t limit = kMaxFolderEntries);

// A typed path cut where completion works: the folder part, up to and with its last '/'
// ("~" standing for `home`), and the part of a name typed after it.
struct TypedPath {
    std::string folder;
    std::string partial;
};
TypedPath split_typed_path(std::string_view typed, std::string_view home);

// The names that complete `partial`: those starting with it, hidden ones (a leading '.')
// only when `partial` starts with '.'.
std::vector<std::string> matching_folders(const std::vector<std::string>& names, std::string_view partial);

// The longest text every one of `names` starts with.
std::string common_prefix(const std::vector<std::string>& names);

// The folder an accepted `typed` path names ("~" expanded, trailing separators dropped),
// or why it is refused ("Type a full path …", "No folder at …", "… is not a folder").
// Reads the file system.
std::expected<std::string, std::string> accepted_folder(std::string_view typed, std::string_view home);

class DialogFolderPrompt final : public gui::FolderPrompt {
public:
    gui::Task<std::optional<std::string>> prompt_for_folder(std::string prompt) override;
};

} // namespace kit
