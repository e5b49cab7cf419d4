#pragma once

// Shared steps of the editor's tests: a scratch repository with one file, an editor on
// it, and moving a file's modification time so the poll sees a change.

#include "editor/editor.h"
#include "gui/test/test_app.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/scratch_dir.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace editor::test {

// Sets the file's modification time `seconds` past its current one.
inline void touch_later(const std::string& path, int seconds = 2)
{
    auto time = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, time + std::chrono::seconds(seconds));
}

// Writes `text` and moves the modification time on, as an outside program would.
inline void write_from_outside(const git_test::ScratchRepo& repo, const std::string& file, const std::string& text)
{
    repo.write(file, text);
    touch_later(repo.file_path(file));
}

inline std::string editor_text(gui::App& app, const gui::Entity<Editor>& editor)
{
    const Document& document = editor.read(app).document();
    return document.slice_to_string(0, document.len());
}

// Types `text` at the caret.
inline void type(gui::App& app, const gui::Entity<Editor>& editor, std::string_view text)
{
    editor.update(app, [&](Editor& e, gui::Context<Editor>& cx) { e.replace_text_in_range(std::nullopt, text, cx); });
}

inline void place_caret(gui::App& app, const gui::Entity<Editor>& editor, uint64_t offset)
{
    editor.update(app, [&](Editor& e, gui::Context<Editor>& cx) { e.set_selection({ offset, offset }, cx); });
}

} // namespace editor::test
