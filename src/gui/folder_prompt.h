#pragma once

// Asking the user for a folder (the desktop's own dialog in the application,
// `platform/folder_prompt_desktop.h`). Tests install a `FakeFolderPrompt`.

#include <optional>
#include <string>
#include <vector>

#include "gui/task.h"

namespace gui {

class FolderPrompt {
public:
    virtual ~FolderPrompt() = default;
    // Lets the user pick one folder, titled `prompt`. Finishes on the main thread with its
    // path, or nothing when the user cancels, picks nothing or the dialog fails.
    virtual Task<std::optional<std::string>> prompt_for_folder(std::string prompt) = 0;
};

// Never shows anything: every prompt ends with nothing.
class NoFolderPrompt final : public FolderPrompt {
public:
    Task<std::optional<std::string>> prompt_for_folder(std::string) override
    {
        return ready(std::optional<std::string>());
    }
};

// Answers every prompt with `answer` (nothing = cancelled) and records the prompts.
class FakeFolderPrompt final : public FolderPrompt {
public:
    std::optional<std::string> answer;
    std::vector<std::string> prompts;

    Task<std::optional<std::string>> prompt_for_folder(std::string prompt) override
    {
        prompts.push_back(std::move(prompt));
        return ready(answer);
    }
};

} // namespace gui
