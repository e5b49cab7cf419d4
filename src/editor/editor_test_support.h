#pragma once

// Shared steps of the editor's tests: a scratch repository with one file, an editor on
// it, and moving a file's modification time so the poll sees a change.

#include "editor/editor.h"
#include "gui/test/test_app.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/scratch_dir.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace editor::test {

// Sets the file's modification time `seconds` past its current one.
inline void touch_later(const std::string& path, int seconds = 2)
{
    auto time = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, time + std::chrono::seconds(seconds));
}

// Sets a symbolic link's own modification time `seconds` past its current one; its
// target's stays as it was.
inline void touch_link_later(const std::string& path, int seconds = 2)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("lstat " + path);
    struct timespec times[2] = { info.st_atim, info.st_mtim };
    times[1].tv_sec += seconds;
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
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
