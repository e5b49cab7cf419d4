#pragma once

// The changes list of the Git page: the working-tree status as rows in a staged and a
// changes section (or one list without headers in the unified view). Each row shows its
// status letter, staging state, file icon and path, and offers stage or unstage and, for
// files with unstaged changes, discard. UI thread only.

#include "git/status.h"
#include "kit/list.h"
#include "kit/theme.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace workspace::git_page {

using git::status::ChangeKind;
using git::status::RepoStatusEntry;
using git::status::StagingState;

// One changed file; shared by both sections when it is partly staged.
struct GitFileRow {
    std::string path; // repository-relative bytes
    std::optional<std::string> old_path;
    StagingState staging = StagingState::Unstaged;
    ChangeKind kind = ChangeKind::Modified;
};

struct GitFileSection {
    std::string title; // empty in the unified view
    std::vector<std::shared_ptr<const GitFileRow>> rows;
    bool staged = false;
};

enum class StageDirection { Stage, Unstage };

// What the row buttons ask of the page.
struct GitFileRowActions {
    std::function<void(const std::string& path, StageDirection, ChangeKind, gui::App&)> stage_or_unstage;
    std::function<void(const std::string& path, ChangeKind, gui::App&)> restore;
};

class GitFileListDelegate final : public kit::ListDelegate {
public:
    explicit GitFileListDelegate(GitFileRowActions actions = {})
        : actions_(std::move(actions))
    {
    }

    // Replaces the rows; `grouped` splits them into the staged and the changes sections.
    void set_rows(std::vector<RepoStatusEntry> entries, bool grouped);
    void set_selected_path(std::optional<std::string> path) { selected_path_ = std::move(path); }
    const std::optional<std::string>& selected_path() const { return selected_path_; }
    // The first position showing `path`, reading sections in order.
    std::optional<kit::IndexPath> position_of(const std::string& path) const;
    // The row at `index`, or null past the end.
    const GitFileRow* row_at(kit::IndexPath index) const;

    const std::vector<GitFileSection>& sections() const { return sections_; }
    bool grouped() const { return grouped_; }
    std::size_t row_count() const { return rows_.size(); }

    // ---- the kit list's delegate ----
    std::size_t sections_count(gui::App&) const override { return sections_.size(); }
    std::size_t items_count(std::size_t section, gui::App&) const override;
    gui::AnyElement render_section_header(std::size_t section, gui::Window& window, kit::ListContext& cx) override;
    gui::AnyElement render_item(kit::IndexPath index, gui::Window& window, kit::ListContext& cx) override;
    gui::AnyElement render_empty(gui::Window& window, kit::ListContext& cx) override;
    void set_selected_index(std::optional<kit::IndexPath> index, gui::Window&, kit::ListContext&) override
    {
        selected_index_ = index;
    }
    std::optional<kit::IndexPath> selection_after_search(gui::App&) const override { return selected_index_; }

private:
    std::vector<std::shared_ptr<const GitFileRow>> rows_;
    std::vector<GitFileSection> sections_;
    std::optional<std::string> selected_path_;
    std::optional<kit::IndexPath> selected_index_;
    bool grouped_ = false;
    GitFileRowActions actions_;
};

// The status letter and tooltip of a change kind ("M", "Modified").
std::string_view status_letter(ChangeKind kind);
std::string_view status_tooltip(ChangeKind kind);
// The colour of a change kind in the theme's mode.
gui::Hsla status_color(ChangeKind kind, const kit::Theme& theme);
// The staged colour (green), also used by the staged section header.
gui::Hsla staged_color(const kit::Theme& theme);

// A path as one line: the directory muted and cut at its start when space runs out, then
// the file name, which never shrinks. Bytes that are not UTF-8 are replaced and line
// breaks removed.
gui::AnyElement render_git_path_label(const kit::Theme& theme, const std::string& path, bool muted_name, bool struck);

// The directory and name parts `render_git_path_label` shows.
struct PathLabelParts {
    std::string directory; // with its trailing separator; empty at the repository root
    std::string name;
    bool operator==(const PathLabelParts&) const = default;
};
PathLabelParts path_label_parts(const std::string& path);

} // namespace workspace::git_page
