// The saved pull-request lists: the active list, fetching it, saving, moving and deleting
// lists (every change written at once, in one transaction), and the dialogs.

#include "pages/github_page/github_page.h"

#include <algorithm>

#include "kit/root.h"
#include "pages/github_page/tab_dialog.h"
#include "pages/github_shared/text_helpers.h"
#include "ui/confirm_dialog.h"
#include "workspace/config/config_store.h"

namespace workspace::github_page {
namespace {

using PageContext = gui::Context<GithubPage>;

} // namespace

GithubPullRequestTabState* GithubPage::find_tab(std::string_view id)
{
    auto found
        = std::ranges::find(pull_request_tabs, id, [](const auto& state) { return std::string_view(state.tab.id); });
    return found == pull_request_tabs.end() ? nullptr : &*found;
}

std::optional<std::size_t> GithubPage::tab_position(std::string_view id) const
{
    for (std::size_t i = 0; i < pull_request_tabs.size(); ++i)
        if (pull_request_tabs[i].tab.id == id)
            return i;
    return std::nullopt;
}

const GithubPullRequestTabState* GithubPage::active_tab_state() const
{
    if (!active_pull_request_tab_id)
        return nullptr;
    auto position = tab_position(*active_pull_request_tab_id);
    return position ? &pull_request_tabs[*position] : nullptr;
}

void GithubPage::show_rows(std::vector<SharedPullRequestRow> rows, PageContext& cx)
{
    pull_request_list.update(cx, [&](PullRequestListState& s, auto& lcx) {
        s.delegate_mut().set_rows(std::move(rows));
        lcx.notify();
    });
}

void GithubPage::set_active_pull_request_tab(std::size_t index, PageContext& cx)
{
    std::string next;
    bool needs_fetch = false;
    if (index == pull_request_tabs.size()) {
        if (active_pull_request_tab_id == kManageTabsId)
            return;
        next = kManageTabsId;
    } else if (index > pull_request_tabs.size()) {
        return;
    } else {
        const auto& state = pull_request_tabs[index];
        next = state.tab.id;
        needs_fetch = !state.loaded && !state.loading;
        if (active_pull_request_tab_id == next)
            return;
    }
    active_pull_request_tab_id = next;
    const auto* state = active_tab_state();
    show_rows(state ? state->rows : std::vector<SharedPullRequestRow> {}, cx);
    if (needs_fetch)
        refresh_active_pull_request_tab(cx);
    cx.notify();
}

void GithubPage::step_pull_request_tab(std::ptrdiff_t step, gui::Window& window, PageContext& cx)
{
    // "Manage tabs" is the last of the bar's tabs.
    const auto count = std::ptrdiff_t(pull_request_tabs.size() + 1);
    const auto position = active_pull_request_tab_id ? tab_position(*active_pull_request_tab_id) : std::nullopt;
    const auto active = std::ptrdiff_t(position.value_or(pull_request_tabs.size()));
    set_active_pull_request_tab(std::size_t(((active + step) % count + count) % count), cx);
    // The search that had the keyboard is not drawn with "Manage tabs": the keys would go
    // nowhere.
    if (active_pull_request_tab_id == kManageTabsId)
        window.focus(focus_handle_);
    else
        window.on_next_frame(
            [list = pull_request_list](gui::Window& w, gui::App& app) { list.read(app).focus(w, app); });
}

void GithubPage::ensure_active_pull_request_tab()
{
    if (active_pull_request_tab_id == kManageTabsId || active_tab_state())
        return;
    active_pull_request_tab_id
        = pull_request_tabs.empty() ? std::string(kManageTabsId) : pull_request_tabs.front().tab.id;
}

void GithubPage::apply_active_pull_request_rows(PageContext& cx)
{
    const auto* state = active_tab_state();
    show_rows(state ? state->rows : std::vector<SharedPullRequestRow> {}, cx);
}

void GithubPage::refresh_active_pull_request_tab(PageContext& cx)
{
    GithubPullRequestTabState* state = active_pull_request_tab_id ? find_tab(*active_pull_request_tab_id) : nullptr;
    if (!state) {
        pull_requests_error.reset();
        pull_request_list.update(cx, [](PullRequestListState& s, auto& lcx) {
            s.delegate_mut().loading = false;
            s.delegate_mut().set_rows({});
            lcx.notify();
        });
        return;
    }
    api::GithubHomePullRequestTab tab = state->tab;
    sentry_context::add_breadcrumb("github.page", "Refresh pull requests started");
    pull_requests_error.reset();
    // The fetch this one replaces never applies, so its list must not stay marked loading:
    // selecting it again fetches it.
    if (fetching_tab_id_ && *fetching_tab_id_ != tab.id)
        if (GithubPullRequestTabState* replaced = find_tab(*fetching_tab_id_))
            replaced->loading = false;
    state->loading = true;
    fetching_tab_id_ = tab.id;
    pull_request_list.update(cx, [](PullRequestListState& s, auto& lcx) {
        s.delegate_mut().loading = true;
        lcx.notify();
    });
    pull_requests_task = gui::spawn_blocking([api = api, filters = tab.filters] {
        return api.fetch_github_pull_requests(filters);
    }).then(cx.weak_entity(), [tab](GithubPage& page, auto result, PageContext& cx) {
        page.apply_pull_requests(tab, std::move(result), cx);
    });
}

void GithubPage::apply_pull_requests(const api::GithubHomePullRequestTab& tab,
    api::ApiResult<std::vector<api::GithubPullRequest>> result, PageContext& cx)
{
    fetching_tab_id_.reset();
    std::vector<SharedPullRequestRow> rows;
    std::optional<std::string> error;
    const bool counted = result.has_value();
    if (result) {
        sentry_context::add_breadcrumb("github.page", "Refresh pull requests succeeded",
            { { "tab", nlohmann::json(tab.name) }, { "count", nlohmann::json(std::uint64_t(result->size())) } });
        for (auto& pr : *result)
            github_shared::bound_shown_title(pr.title);
        rows = pull_request_rows(std::move(*result));
    } else {
        error = result.error().to_string();
        sentry_context::Data data { { "tab", nlohmann::json(tab.name) } };
        sentry_context::add_breadcrumb("github.page", "Refresh pull requests failed", data);
        record_github_error("github.pull_requests.refresh", *error, data);
    }
    if (GithubPullRequestTabState* state = find_tab(tab.id)) {
        state->rows = std::move(rows);
        state->loading = false;
        state->loaded = true;
        state->counted = counted;
    }
    pull_requests_error = std::move(error);
    pull_request_list.update(cx, [](PullRequestListState& s, auto& lcx) {
        s.delegate_mut().loading = false;
        lcx.notify();
    });
    apply_active_pull_request_rows(cx);
    cx.notify();
}

void GithubPage::save_pull_request_tab(
    api::GithubHomePullRequestTab tab, std::optional<std::string> editing_id, PageContext& cx)
{
    GithubPullRequestTabState* edited = editing_id ? find_tab(*editing_id) : nullptr;
    std::string id = tab.id;
    if (edited)
        *edited = { .tab = std::move(tab) };
    else
        pull_request_tabs.push_back({ .tab = std::move(tab) });
    active_pull_request_tab_id = std::move(id);
    persist_pull_request_tabs();
    apply_active_pull_request_rows(cx);
    refresh_active_pull_request_tab(cx);
    cx.notify();
}

void GithubPage::persist_pull_request_tabs() const
{
    std::vector<api::GithubHomePullRequestTab> tabs;
    tabs.reserve(pull_request_tabs.size());
    for (const auto& state : pull_request_tabs)
        tabs.push_back(state.tab);
    config::ConfigStore::persist_github_home_pull_request_tabs(tabs);
}

void GithubPage::move_pull_request_tab(std::size_t from, std::size_t to, PageContext& cx)
{
    const std::size_t count = pull_request_tabs.size();
    if (from >= count || to > count || to == from || to == from + 1)
        return;
    GithubPullRequestTabState moved = std::move(pull_request_tabs[from]);
    pull_request_tabs.erase(pull_request_tabs.begin() + std::ptrdiff_t(from));
    if (from < to)
        --to;
    pull_request_tabs.insert(pull_request_tabs.begin() + std::ptrdiff_t(to), std::move(moved));
    ensure_active_pull_request_tab();
    persist_pull_request_tabs();
    apply_active_pull_request_rows(cx);
    cx.notify();
}

void GithubPage::delete_pull_request_tab(const std::string& id, PageContext& cx)
{
    auto position = tab_position(id);
    std::erase_if(pull_request_tabs, [&](const auto& state) { return state.tab.id == id; });
    if (active_pull_request_tab_id == id) {
        if (position && !pull_request_tabs.empty())
            active_pull_request_tab_id = pull_request_tabs[std::min(*position, pull_request_tabs.size() - 1)].tab.id;
        else
            active_pull_request_tab_id.reset();
    }
    ensure_active_pull_request_tab();
    persist_pull_request_tabs();
    apply_active_pull_request_rows(cx);
    if (const auto* state = active_tab_state(); state && !state->loaded)
        refresh_active_pull_request_tab(cx);
    cx.notify();
}

void GithubPage::open_pull_request_tab_dialog(
    std::optional<api::GithubHomePullRequestTab> editing, gui::Window& window, PageContext& cx)
{
    std::vector<api::GithubUserRepository> repositories;
    for (const auto& row : repository_list.read(cx).delegate<GithubRepositoryListDelegate>().rows())
        repositories.push_back(*row->repository);
    auto on_save = [weak = cx.weak_entity()](
                       api::GithubHomePullRequestTab tab, std::optional<std::string> editing_id, gui::App& app) {
        (void)weak.update(app, [&](GithubPage& page, PageContext& cx) {
            page.save_pull_request_tab(std::move(tab), std::move(editing_id), cx);
        });
    };
    auto dialog = GithubPullRequestTabDialog::create(
        api, std::move(on_save), std::move(editing), std::move(repositories), window, cx);
    kit::Dialog layer;
    layer.width = gui::px(680);
    layer.padding = false;
    layer.close_button = false;
    if (window.viewport_size().height <= 950)
        layer.max_height = gui::px(window.viewport_size().height * 0.85f);
    layer.content = [dialog](gui::Window&, gui::App&) -> gui::AnyElement { return gui::view(dialog); };
    kit::open_dialog(window, cx, std::move(layer));
    window.on_next_frame(
        [name = dialog.read(cx).name_input()](gui::Window& window, gui::App& app) { name.read(app).focus(window); });
}

void GithubPage::confirm_delete_pull_request_tab(
    api::GithubHomePullRequestTab tab, gui::Window& window, PageContext& cx)
{
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::ConfirmDialog(
            "Delete pull request list?", "Delete \"" + tab.name + "\" from your saved GitHub home tabs?")
            .confirm_label("Delete")
            .cancel_label("Cancel")
            .confirm_style(kit::ConfirmStyle::Danger)
            .on_confirm([weak, id = tab.id](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(
                    app, [&](GithubPage& page, PageContext& cx) { page.delete_pull_request_tab(id, cx); });
                return true;
            }));
}

} // namespace workspace::github_page
