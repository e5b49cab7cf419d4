/*
 * Keeps the fetched repositories, the pinned names and the query, and derives from them the
 * visible rows that the kit list draws. New rows, a new query and a pin toggle all end in the same
 * rebuild, which filters and then moves pinned rows to the front. Indexes from the list refer to
 * the visible rows, so they are meaningful just until the next rebuild. Pins are matched by full
 * repository name, and a row carries its own pinned flag, which must agree with the set.
 */
#include "pages/github_page/repository_list.h"

#include <algorithm>

#include "kit/icon.h"
#include "kit/list_item.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "ui/text_match.h"
#include "workspace/common/date_format.h"
#include "workspace/config/config_store.h"

namespace workspace::github_page {
namespace {

// `lower_query` must already be lower-cased; an empty one would be found in any text.
bool contains_lower(std::string_view text, const std::string& lower_query)
{
    return ui::lower_unicode(text).find(lower_query) != std::string::npos;
}

// The age is computed at the moment of drawing, so the text moves on when the row is drawn again.
std::string updated_text(const std::string& updated_at)
{
    return "Updated " + format_relative_time_at(updated_at, std::chrono::system_clock::now());
}

} // namespace

bool GithubRepositoryRow::matches(std::string_view query) const
{
    if (query.empty())
        return true;
    const std::string q = ui::lower_unicode(query);
    // The description is optional and is tested before it is read; a repository without one can
    // match by name alone.
    return contains_lower(repository->full_name, q)
        || (repository->description && contains_lower(*repository->description, q));
}

GithubRepositoryListDelegate::GithubRepositoryListDelegate()
{
    // Later toggles update this set themselves, so the pins are not loaded again for new rows.
    for (auto& name : config::ConfigStore::load_pinned_repos())
        pinned_full_names_.insert(std::move(name));
}

void GithubRepositoryListDelegate::set_rows(std::vector<api::GithubUserRepository> repositories)
{
    std::vector<SharedRepositoryRow> rows;
    rows.reserve(repositories.size());
    for (auto& repository : repositories) {
        // Looked up before the repository is moved into the row below, which would leave
        // `full_name` unspecified.
        bool pinned = pinned_full_names_.contains(repository.full_name);
        rows.push_back(std::make_shared<const GithubRepositoryRow>(
            GithubRepositoryRow { std::make_shared<const api::GithubUserRepository>(std::move(repository)), pinned }));
    }
    rows_ = std::move(rows);
    // Applying the stored query again keeps an active search in force when fresh rows arrive.
    prepare(std::string(query_));
}

// Rebuilds the visible rows from `rows_`, which stays in the order it was given, so unpinning
// returns a row to its former place.
void GithubRepositoryListDelegate::prepare(std::string query)
{
    query_ = std::move(query);
    visible_rows_.clear();
    for (const auto& row : rows_)
        if (row->matches(query_))
            visible_rows_.push_back(row);
    // The partition must be stable to keep the given order inside both groups: a, b, c, d with b
    // and d pinned becomes b, d, a, c.
    std::ranges::stable_partition(visible_rows_, [](const SharedRepositoryRow& row) { return row->pinned; });
}

// The new state is the opposite of what the set holds, not of what a row shows, so a name without
// a row can be toggled too.
void GithubRepositoryListDelegate::toggle_pin(const std::string& full_name)
{
    bool pinned = !pinned_full_names_.contains(full_name);
    if (pinned) {
        pinned_full_names_.insert(full_name);
        config::ConfigStore::pin_repo(full_name);
    } else {
        // `full_name` is used after this erase, so it must not refer to an element of the set
        // itself.
        pinned_full_names_.erase(full_name);
        config::ConfigStore::unpin_repo(full_name);
    }
    // Rows are const and shared, so a changed pin means a new row around the same repository.
    // `visible_rows_` still points to the old row until the rebuild below.
    for (auto& row : rows_)
        if (row->repository->full_name == full_name)
            row = std::make_shared<const GithubRepositoryRow>(GithubRepositoryRow { row->repository, pinned });
    prepare(std::string(query_));
}

// The list has a single section, so the section argument is ignored; the count must match what
// `render_item` indexes.
std::size_t GithubRepositoryListDelegate::items_count(std::size_t, gui::App&) const
{
    return visible_rows_.size();
}

gui::AnyElement GithubRepositoryListDelegate::render_item(kit::IndexPath index, gui::Window&, kit::ListContext& cx)
{
    // An index past the end, such as one from before a search shortened the list, gives an empty
    // element instead of reading outside the vector.
    if (index.row >= visible_rows_.size())
        return {};
    const GithubRepositoryRow& row = *visible_rows_[index.row];
    const auto& repo = *row.repository;
    const kit::Theme& theme = kit::Theme::of(cx);
    const auto& colors = theme.colors;
    auto weak = cx.weak_entity();

    auto pin = gui::div()
                   .id("pin-" + repo.full_name)
                   .flex_none()
                   .cursor_pointer()
                   .child(kit::icon("icons/pin.svg")
                              .size(gui::rems(0.75f))
                              .color(row.pinned ? colors.status_blue : colors.muted_foreground))
                   .on_mouse_down(gui::MouseButton::Left,
                       [weak, name = repo.full_name](const gui::MouseDownEvent&, gui::Window& window, gui::App& app) {
                           // The row is neither selected nor opened by a press on its pin.
                           window.stop_propagation();
                           (void)weak.update(app, [&](kit::ListState& list, kit::ListContext& cx) {
                               // The toggle replaces the row drawn here and may move it, so the
                               // handler works with its own copy of the name and not with a row or
                               // an index.
                               list.delegate<GithubRepositoryListDelegate>().toggle_pin(name);
                               // `toggle_pin` changes data without asking for a redraw, so it is
                               // requested here.
                               cx.notify();
                           });
                       });
    // An unpinned row's pin is transparent rather than left out, so it keeps its space and nothing
    // shifts when it appears on hover. The group name must equal the one set on the row's
    // container below.
    if (!row.pinned)
        pin.opacity(0).group_hover("repo-row", [](gui::Style& s) { s.opacity = 1; });

    auto first_line = gui::h_flex()
                          .w_full()
                          .gap(gui::rems(0.5f))
                          .child(kit::avatar(repo.full_name).xsmall().image(repo.owner_avatar_url))
                          .child(gui::div()
                                     .flex_1()
                                     .min_w(gui::px(0))
                                     .overflow_hidden()
                                     .truncate()
                                     .text_size(gui::rems(0.875f))
                                     .font_weight(gui::FontWeight::Medium)
                                     .child(repo.full_name))
                          .child(std::move(pin));
    if (repo.private_)
        first_line.child(kit::icon("icons/lock.svg").size(gui::rems(0.75f)).color(colors.muted_foreground));
    // The id and the highlight follow the position among the visible rows, not the repository.
    return kit::list_item(gui::ElementId("github-repository-item", std::int64_t(index.row)))
        .selected(selected_index_ == index)
        .child(gui::v_flex()
                   .group("repo-row")
                   .w_full()
                   .gap(gui::rems(0.25f))
                   .child(std::move(first_line))
                   .child(gui::h_flex()
                              .gap(gui::rems(0.5f))
                              .text_size(gui::rems(0.75f))
                              .text_color(colors.muted_foreground)
                              .child(updated_text(repo.updated_at))));
}

gui::AnyElement GithubRepositoryListDelegate::render_empty(gui::Window&, kit::ListContext& cx)
{
    const auto& colors = kit::Theme::of(cx).colors;
    return gui::v_flex()
        .id("github-repositories-empty")
        .size_full()
        .p_y(gui::rems(1.5f))
        .items_center()
        .justify_center()
        .gap(gui::rems(0.5f))
        .text_color(colors.muted_foreground)
        .child(kit::icon("icons/folder.svg").size(gui::rems(1.5f)).color(colors.muted_foreground))
        .child(gui::div().text_size(gui::rems(0.875f)).child("No repositories found"));
}

gui::Task<void> GithubRepositoryListDelegate::perform_search(const std::string& query, gui::Window&, kit::ListContext&)
{
    // Filtering is done in memory before returning, so the task handed back is already complete.
    prepare(query);
    return gui::ready();
}

void GithubRepositoryListDelegate::set_selected_index(
    std::optional<kit::IndexPath> index, gui::Window&, kit::ListContext&)
{
    // Stored for drawing: `render_item` compares it with the index of the row it builds, and no
    // selection leaves them all unhighlighted.
    selected_index_ = index;
}

} // namespace workspace::github_page
