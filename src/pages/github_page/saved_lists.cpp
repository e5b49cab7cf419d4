// The saved pull-request lists: the active list, fetching it, saving, moving and deleting
// lists (every change written at once, in one transaction), and the page's dialogs for them.

#include "pages/github_page/saved_lists.h"

#include <algorithm>

#include "kit/root.h"
#include "pages/github_page/github_page.h"
#include "pages/github_page/tab_dialog.h"
#include "pages/github_shared/text_helpers.h"
#include "ui/confirm_dialog.h"
#include "workspace/config/config_store.h"

namespace workspace::github_page {
namespace {

using PageContext = gui::Context<GithubPage>;

} // namespace

// Appends without clearing, so it belongs on an empty object: a second call would double the
// lists. Nothing is fetched here, and with no lists returned the active id stays unset.
void SavedLists::load()
{
    for (auto& tab : config::ConfigStore::load_or_seed_github_home_pull_request_tabs())
        tabs_.push_back({ .tab = std::move(tab) });
    if (!tabs_.empty())
        active_id_ = tabs_.front().tab.id;
}

// The pointer goes into tabs_, so it is good only until the vector next grows, shrinks or is
// reordered; after that, look the list up again by id.
GithubPullRequestTabState* SavedLists::find(std::string_view id)
{
    auto found = std::ranges::find(tabs_, id, [](const auto& state) { return std::string_view(state.tab.id); });
    return found == tabs_.end() ? nullptr : &*found;
}

std::optional<std::size_t> SavedLists::position_of(std::string_view id) const
{
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].tab.id == id)
            return i;
    return std::nullopt;
}

// Null in the management view too, because no saved list carries that id.
const GithubPullRequestTabState* SavedLists::active() const
{
    if (!active_id_)
        return nullptr;
    auto position = position_of(*active_id_);
    return position ? &tabs_[*position] : nullptr;
}

void SavedLists::show_active_rows(GithubPage& page, PageContext& cx)
{
    // Without an active list the rows are emptied, which clears those of the list shown before.
    const auto* state = active();
    page.pull_request_list.update(cx, [&](PullRequestListState& s, auto& lcx) {
        s.delegate_mut().set_rows(state ? state->rows : std::vector<SharedPullRequestRow> {});
        lcx.notify();
    });
}

void SavedLists::set_active(GithubPage& page, std::size_t index, PageContext& cx)
{
    std::string next;
    bool needs_fetch = false;
    if (index == tabs_.size()) {
        if (managing())
            return;
        next = kManageTabsId;
    } else if (index > tabs_.size()) {
        return;
    } else {
        const auto& state = tabs_[index];
        next = state.tab.id;
        // A list still loading is left to its running fetch. One whose fetch failed counts as
        // loaded, so selecting it again does not retry; that takes a refresh.
        needs_fetch = !state.loaded && !state.loading;
        if (active_id_ == next)
            return;
    }
    // Set before the calls below, which both read it. The cached rows show first, then a fetch
    // starts if one is due.
    active_id_ = next;
    show_active_rows(page, cx);
    if (needs_fetch)
        refresh_active(page, cx);
    cx.notify();
}

void SavedLists::step(GithubPage& page, std::ptrdiff_t step, gui::Window& window, PageContext& cx)
{
    // "Manage tabs" is the last of the bar's tabs.
    const auto count = std::ptrdiff_t(tabs_.size() + 1);
    const auto position = active_id_ ? position_of(*active_id_) : std::nullopt;
    // An id that names no saved list stands at "Manage tabs", whose position is the number of
    // lists.
    const auto at = std::ptrdiff_t(position.value_or(tabs_.size()));
    // With three lists count is 4: one back from 0 gives -1 % 4 = -1, then + 4 makes 3, "Manage
    // tabs"; one on from 3 gives 4 % 4 = 0. The outer % brings sums of 4 or more back into range.
    set_active(page, std::size_t(((at + step) % count + count) % count), cx);
    // The search that had the keyboard is not drawn with "Manage tabs": the keys would go
    // nowhere.
    if (managing())
        window.focus(page.focus_handle());
    else
        window.on_next_frame(
            [list = page.pull_request_list](gui::Window& w, gui::App& app) { list.read(app).focus(w, app); });
}

// Run after lists moved or went away: a selection that still holds is kept, else the first list is
// taken, or the management view when none is left.
void SavedLists::ensure_active()
{
    if (managing() || active())
        return;
    active_id_ = tabs_.empty() ? std::string(kManageTabsId) : tabs_.front().tab.id;
}

void SavedLists::refresh_active(GithubPage& page, PageContext& cx)
{
    GithubPullRequestTabState* state = active_id_ ? find(*active_id_) : nullptr;
    if (!state) {
        // No list to fetch: the view is reset, but a fetch already running is left alone and still
        // fills its own list's cache.
        error_.reset();
        page.pull_request_list.update(cx, [](PullRequestListState& s, auto& lcx) {
            s.delegate_mut().loading = false;
            s.delegate_mut().set_rows({});
            lcx.notify();
        });
        return;
    }
    // A copy, since the list may be moved, edited or deleted before the answer comes.
    api::GithubHomePullRequestTab tab = state->tab;
    sentry_context::add_breadcrumb("github.page", "Refresh pull requests started");
    error_.reset();
    // The fetch this one replaces never applies, so its list must not stay marked loading:
    // selecting it again fetches it.
    if (fetching_id_ && *fetching_id_ != tab.id)
        if (GithubPullRequestTabState* replaced = find(*fetching_id_))
            replaced->loading = false;
    state->loading = true;
    fetching_id_ = tab.id;
    page.pull_request_list.update(cx, [](PullRequestListState& s, auto& lcx) {
        s.delegate_mut().loading = true;
        lcx.notify();
    });
    // Assigning task_ drops the fetch held there. The closure owns copies of the backend and
    // filters because it runs off the UI thread, and the answer returns through a weak handle,
    // which does not keep the page alive.
    task_ = gui::spawn_blocking([api = page.api, filters = tab.filters] {
        return api.fetch_github_pull_requests(filters);
    }).then(cx.weak_entity(), [tab](GithubPage& page, auto result, PageContext& cx) {
        page.saved_lists().apply(page, tab, std::move(result), cx);
    });
}

void SavedLists::apply(GithubPage& page, const api::GithubHomePullRequestTab& tab,
    api::ApiResult<std::vector<api::GithubPullRequest>> result, PageContext& cx)
{
    fetching_id_.reset();
    std::vector<SharedPullRequestRow> rows;
    std::optional<std::string> error;
    // False after a failure, so that the empty rows stored then are not shown as a count of 0.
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
        page.record_github_error("github.pull_requests.refresh", *error, data);
    }
    // Looked up again by id: if the list was deleted during the fetch, its rows are dropped. A
    // failure replaces the cached rows with none and still marks the list loaded.
    if (GithubPullRequestTabState* state = find(tab.id)) {
        state->rows = std::move(rows);
        state->loading = false;
        state->loaded = true;
        state->counted = counted;
    }
    error_ = std::move(error);
    page.pull_request_list.update(cx, [](PullRequestListState& s, auto& lcx) {
        s.delegate_mut().loading = false;
        lcx.notify();
    });
    // The active list need not be the one fetched: selecting a cached list leaves the running
    // fetch going.
    show_active_rows(page, cx);
    cx.notify();
}

void SavedLists::save(
    GithubPage& page, api::GithubHomePullRequestTab tab, std::optional<std::string> editing_id, PageContext& cx)
{
    GithubPullRequestTabState* edited = editing_id ? find(*editing_id) : nullptr;
    // Copied before tab is moved away below.
    std::string id = tab.id;
    // An edited list gets a fresh state, dropping the rows and marks that belonged to its old
    // filters. An editing_id whose list is gone ends in an append.
    if (edited)
        *edited = { .tab = std::move(tab) };
    else
        tabs_.push_back({ .tab = std::move(tab) });
    active_id_ = std::move(id);
    // Written before the fetch starts, so storing a list does not wait for the backend.
    persist();
    show_active_rows(page, cx);
    refresh_active(page, cx);
    cx.notify();
}

void SavedLists::persist() const
{
    std::vector<api::GithubHomePullRequestTab> tabs;
    tabs.reserve(tabs_.size());
    for (const auto& state : tabs_)
        tabs.push_back(state.tab);
    config::ConfigStore::persist_github_home_pull_request_tabs(tabs);
}

void SavedLists::move(GithubPage& page, std::size_t from, std::size_t to, PageContext& cx)
{
    const std::size_t count = tabs_.size();
    // `to` is a gap between lists, not a final index. The gaps from and from + 1 lie on either
    // side of the list itself, so both return without a write.
    if (from >= count || to > count || to == from || to == from + 1)
        return;
    GithubPullRequestTabState moved = std::move(tabs_[from]);
    tabs_.erase(tabs_.begin() + std::ptrdiff_t(from));
    // The erase shifted the later gaps down by one. Moving 0 to 2 in A, B, C leaves B, C; to
    // becomes 1 and the insert gives B, A, C.
    if (from < to)
        --to;
    tabs_.insert(tabs_.begin() + std::ptrdiff_t(to), std::move(moved));
    ensure_active();
    persist();
    show_active_rows(page, cx);
    cx.notify();
}

void SavedLists::remove(GithubPage& page, const std::string& id, PageContext& cx)
{
    // Taken before the erase, while the list still has a place from which to choose its neighbour.
    auto position = position_of(id);
    std::erase_if(tabs_, [&](const auto& state) { return state.tab.id == id; });
    if (active_id_ == id) {
        // The list that slid into the place becomes active, or the new last one: deleting C at 2
        // from A, B, C gives min(2, 1) = 1, so B.
        if (position && !tabs_.empty())
            active_id_ = tabs_[std::min(*position, tabs_.size() - 1)].tab.id;
        else
            active_id_.reset();
    }
    ensure_active();
    persist();
    show_active_rows(page, cx);
    // The neighbour may not have been selected before, and nothing else here would fetch it.
    if (const auto* state = active(); state && !state->loaded)
        refresh_active(page, cx);
    cx.notify();
}

// ---- the dialogs ----

void GithubPage::open_pull_request_tab_dialog(
    std::optional<api::GithubHomePullRequestTab> editing, gui::Window& window, PageContext& cx)
{
    std::vector<api::GithubUserRepository> repositories;
    for (const auto& row : repository_list.read(cx).delegate<GithubRepositoryListDelegate>().rows())
        repositories.push_back(*row->repository);
    auto on_save = [weak = cx.weak_entity()](
                       api::GithubHomePullRequestTab tab, std::optional<std::string> editing_id, gui::App& app) {
        (void)weak.update(app, [&](GithubPage& page, PageContext& cx) {
            page.saved_lists().save(page, std::move(tab), std::move(editing_id), cx);
        });
    };
    auto dialog = GithubPullRequestTabDialog::create(
        api, std::move(on_save), std::move(editing), std::move(repositories), window, cx);
    kit::Dialog layer;
    layer.width = gui::px(680);
    layer.padding = false;
    layer.close_button = false;
    // At a height of 800 the limit is 680; above 950 none is set.
    if (window.viewport_size().height <= 950)
        layer.max_height = gui::px(window.viewport_size().height * 0.85f);
    layer.content = [dialog](gui::Window&, gui::App&) -> gui::AnyElement { return gui::view(dialog); };
    kit::open_dialog(window, cx, std::move(layer));
    // Waits a frame, so that the dialog has been drawn when its name field takes the keyboard.
    window.on_next_frame(
        [name = dialog.read(cx).name_input()](gui::Window& window, gui::App& app) { name.read(app).focus(window); });
}

void GithubPage::confirm_delete_pull_request_tab(
    api::GithubHomePullRequestTab tab, gui::Window& window, PageContext& cx)
{
    auto weak = cx.weak_entity();
    // The callback keeps the id, not a position, so it still finds the right list if the order
    // changed while the question was open.
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::ConfirmDialog(
            "Delete pull request list?", "Delete \"" + tab.name + "\" from your saved GitHub home tabs?")
            .confirm_label("Delete")
            .cancel_label("Cancel")
            .confirm_style(kit::ConfirmStyle::Danger)
            .on_confirm([weak, id = tab.id](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(
                    app, [&](GithubPage& page, PageContext& cx) { page.saved_lists().remove(page, id, cx); });
                return true;
            }));
}

} // namespace workspace::github_page
