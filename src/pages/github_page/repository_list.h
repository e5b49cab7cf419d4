#pragma once

// The repositories panel's list: the signed-in user's repositories, searchable over full
// name and description, pinned ones first (each group in the backend's order). Pins live
// in the configuration database and in memory; a pin toggle writes through at once and
// keeps the in-memory pin when the write fails. UI thread only.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/list.h"
#include "workspace/api/github_user_repository.h"

namespace workspace::github_page {

struct GithubRepositoryRow {
    std::shared_ptr<const api::GithubUserRepository> repository;
    bool pinned = false;

    // Empty matches all; else the lower-cased query is part of the lower-cased full name
    // or description (full Unicode case mapping).
    [[nodiscard]] bool matches(std::string_view query) const;
};
using SharedRepositoryRow = std::shared_ptr<const GithubRepositoryRow>;

class GithubRepositoryListDelegate final : public kit::ListDelegate {
public:
    // Reads the pinned repositories from the configuration database once.
    GithubRepositoryListDelegate();

    const std::vector<SharedRepositoryRow>& rows() const { return rows_; }
    const std::vector<SharedRepositoryRow>& visible_rows() const { return visible_rows_; }
    const std::set<std::string>& pinned_full_names() const { return pinned_full_names_; }
    const std::string& query() const { return query_; }

    // Rows of a fresh fetch (unpinned), marked by the pinned set.
    void set_rows(std::vector<api::GithubUserRepository> repositories);
    void prepare(std::string query);
    // Pins or unpins `full_name` in memory and in the database; the caller notifies.
    void toggle_pin(const std::string& full_name);

    bool is_loading = false;

    // ---- the kit list's delegate ----
    std::size_t items_count(std::size_t section, gui::App& app) const override;
    gui::AnyElement render_item(kit::IndexPath index, gui::Window& window, kit::ListContext& cx) override;
    gui::AnyElement render_empty(gui::Window& window, kit::ListContext& cx) override;
    bool loading(gui::App&) const override { return is_loading; }
    gui::Task<void> perform_search(const std::string& query, gui::Window& window, kit::ListContext& cx) override;
    void set_selected_index(std::optional<kit::IndexPath> index, gui::Window& window, kit::ListContext& cx) override;

private:
    std::vector<SharedRepositoryRow> rows_;
    std::vector<SharedRepositoryRow> visible_rows_;
    std::set<std::string> pinned_full_names_;
    std::string query_;
    // The list's selection as it told it: the row drawn selected is the one the keys act on.
    std::optional<kit::IndexPath> selected_index_;
};

} // namespace workspace::github_page
