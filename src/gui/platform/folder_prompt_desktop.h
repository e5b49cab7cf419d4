#pragma once

// The desktop's folder dialog without QtWidgets: the xdg-desktop-portal file chooser over
// D-Bus; where no portal answers, a folder chooser program (zenity, then kdialog) run with
// an argument vector; where there is none, the application's own prompt. Needs the Qt
// event loop of the main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/folder_prompt.h"

namespace gui {

// `last_resort` asks when neither a portal nor a chooser program can; without it such a
// prompt answers nothing (and says why on standard error).
std::shared_ptr<FolderPrompt> create_desktop_folder_prompt(std::shared_ptr<FolderPrompt> last_resort = nullptr);

// The command line of the first folder chooser program on the search path, titled
// `prompt`; the first item is the program's full path. Nothing when none is installed.
std::optional<std::vector<std::string>> find_folder_chooser_command(const std::string& prompt);

// Runs a folder chooser command. Its standard output, less the final line break, is the
// answer when it exits with 0 and names an existing folder by an absolute path;
// otherwise (cancelled, failed, anything else) the answer is nothing.
Task<std::optional<std::string>> run_folder_chooser(std::vector<std::string> command);

} // namespace gui
