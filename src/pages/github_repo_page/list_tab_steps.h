/*
 * Works on list, select and input entities through their update call, so the delegate and the
 * selection change inside one closure. One step replaces the rows and then filters them, another
 * filters the rows already held, and both finish by selecting the first visible row, or none when
 * nothing matches. The templates ask only for a State with delegate_mut and select_index, so pull
 * request and issue lists share them.
 */
#pragma once

// Steps the list tabs share: filling or narrowing one list state, marking it loading, and
// resetting a select or an input. UI thread only; used by the list tab sources alone.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/select.h"
#include "kit/text_input.h"
#include "pages/github_repo_page/list_rows.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page::list_tab_steps {

inline bool blank(std::string_view text)
{
    return trim_unicode_whitespace(text).empty();
}

template<typename State>
void show_rows(const gui::Entity<State>& list, auto rows, const std::string& query, bool loading, gui::App& app)
{
    list.update(app, [&](State& state, auto& lcx) {
        auto& delegate = state.delegate_mut();
        delegate.loading = loading;
        // Rows go in before prepare, and visible_rows is read after it, so index 0 means the first
        // row that passes the query.
        delegate.set_rows(std::move(rows));
        delegate.prepare(query);
        const bool any = !delegate.visible_rows().empty();
        state.select_index(any ? std::optional<std::size_t>(0) : std::nullopt, lcx);
    });
}

template<typename State> void show_loading(const gui::Entity<State>& list, gui::App& app)
{
    list.update(app, [](State& state, auto& lcx) {
        // The rows and the selection stay as they are while the flag is up.
        state.delegate_mut().loading = true;
        lcx.notify();
    });
}

template<typename State> void narrow(const gui::Entity<State>& list, const std::string& query, gui::App& app)
{
    list.update(app, [&](State& state, auto& lcx) {
        auto& delegate = state.delegate_mut();
        delegate.prepare(query);
        const bool any = !delegate.visible_rows().empty();
        state.select_index(any ? std::optional<std::size_t>(0) : std::nullopt, lcx);
    });
}

inline void set_select(const gui::Entity<kit::SelectState>& select, std::string value, gui::App& app)
{
    select.update(app, [&](kit::SelectState& s, auto& scx) { s.set_selected_value(std::move(value), scx); });
}

inline void clear_input(const gui::Entity<kit::InputState>& input, gui::App& app)
{
    input.update(app, [](kit::InputState& s, auto& icx) { s.set_value("", icx); });
}

// Closed and NotPlanned share slot 1, because counts, pages and total_pages hold one entry for
// both.
inline std::size_t issue_page_slot(RepoIssueStateTab tab)
{
    return tab == RepoIssueStateTab::Open ? 0 : 1;
}

} // namespace workspace::github_repo_page::list_tab_steps
