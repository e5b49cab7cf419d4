// The page's frame: the sign-in prompt, the greeting and date, the three panels and the
// saved lists' management view.

#include "pages/github_page/github_page.h"

#include "kit/button.h"
#include "kit/icon.h"
#include "kit/scroll_column.h"
#include "kit/tabs.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "workspace/actions/actions.h"
#include "workspace/auth_callback/auth_callback_target.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::github_page {
namespace {

using PageContext = gui::Context<GithubPage>;

// Room for a saved list's tab beside "Manage tabs" and for rows that read, down to the
// smallest window.
constexpr float kPullRequestPanelMinWidth = 360;

// Dark themes get a fixed red instead of the theme's own danger colour. The error lines and the
// unread badge both take their colour here, so a change reaches them together.
gui::Hsla error_color(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0.f, 0.75f, 0.58f, 1.f) : theme.colors.danger;
}

// One line of error text for a panel. It is flex_none so that the list below it, which takes the
// remaining height, cannot squeeze it. The text wears error_color() and is shown exactly as given.
gui::AnyElement error_line(std::string id, const std::string& text, const kit::Theme& theme)
{
    return gui::div()
        .id(std::move(id))
        .flex_none()
        .p_x(gui::rems(0.75f))
        .p_y(gui::rems(0.375f))
        .text_size(gui::rems(0.875f))
        .text_color(error_color(theme))
        .child(text);
}

// Zero is left to the caller. The notifications and repositories panels leave the chip out at 0,
// while a saved list's tab does show 0 once its count is known, because there 0 is an answer and a
// missing chip means "not known yet".
gui::AnyElement count_chip(gui::ElementId id, std::size_t count, const kit::Theme& theme)
{
    return gui::div()
        .id(std::move(id))
        .flex_none()
        .p_x(gui::rems(0.375f))
        .rounded(gui::px(theme.radius))
        .bg(theme.colors.secondary)
        .text_size(gui::rems(0.75f))
        .text_color(theme.colors.muted_foreground)
        .child(std::to_string(count));
}

// Returned as a Div rather than a finished element so that callers can append to the row. They add
// a flex_1 spacer after the title, which pushes whatever follows to the right edge.
gui::Div panel_header(std::string icon, std::string title, const kit::Theme& theme)
{
    return gui::h_flex()
        .flex_none()
        .h(gui::px(40))
        .p_x(gui::rems(0.75f))
        .gap(gui::rems(0.5f))
        .border_b()
        .border_color(theme.colors.border)
        .child(kit::icon(std::move(icon)).size(gui::rems(1)).color(theme.colors.muted_foreground))
        .child(gui::div().text_size(gui::rems(0.875f)).font_weight(gui::FontWeight::Semibold).child(std::move(title)));
}

// The shared shell of the three panels. min_h(0) lets a panel become shorter than its content, so
// a long list scrolls inside it instead of stretching the column, and overflow_hidden keeps the
// children within the rounded corners. The caller adds the sizing, such as flex_1, and the
// content.
gui::Div panel(std::string id, const kit::Theme& theme)
{
    return gui::v_flex()
        .id(std::move(id))
        .min_h(gui::px(0))
        .overflow_hidden()
        .rounded(gui::px(theme.radius * 1.5f))
        .border()
        .border_color(theme.colors.border)
        .bg(theme.colors.background);
}

// Drawn from the drag payload alone, so it needs neither the page nor the row the drag began on.
// The width is fixed at 240 px; min_w(0) lets the name shrink below its natural width, without
// which truncate() would have no effect on a long name.
gui::AnyElement drag_preview(const DraggedPullRequestTab& dragged, const kit::Theme& theme)
{
    return gui::h_flex()
        .id("github-home-manage-drag-preview")
        .w(gui::px(240))
        .h(gui::px(36))
        .p_x(gui::rems(0.75f))
        .gap(gui::rems(0.5f))
        .rounded(gui::px(theme.radius))
        .border()
        .border_color(theme.colors.ring)
        .bg(theme.colors.popover)
        .text_color(theme.colors.popover_foreground)
        .shadow_md()
        .child(kit::icon("icons/ellipsis-vertical.svg").size(gui::rems(0.875f)).color(theme.colors.muted_foreground))
        .child(gui::div().flex_1().min_w(gui::px(0)).truncate().text_size(gui::rems(0.875f)).child(dragged.name));
}

} // namespace

// Drawing is also where the page notices a change of sign-in: it compares the auth store with the
// state seen at the last draw. signed_in starts out false, so a page first drawn with a user
// already signed in takes the same path as a later sign-in and starts its first fetches here.
gui::AnyElement GithubPage::render(gui::Window& window, PageContext& cx)
{
    bool now_signed_in = std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(cx));
    // The new state is stored before the refresh starts, so the next draw finds both values equal
    // and does not fetch again. Signing out passes through here too, but only changes the flag.
    if (now_signed_in != signed_in) {
        signed_in = now_signed_in;
        if (signed_in) {
            focus_pull_request_search_pending = true;
            refresh_pull_requests(cx);
        }
    }
    // The pending focus is dropped because the prompt has no pull-request search to receive it.
    // Nothing is lost: the change to signed in sets the flag again before it is tested below.
    if (!signed_in) {
        focus_pull_request_search_pending = false;
        return render_sign_in_prompt(cx);
    }
    // The list is not part of the window until this draw is finished, so the focus waits for the
    // next frame. The flag is cleared first, so one sign-in schedules one focus and later draws do
    // not pull it away from where the user has moved it. The callback holds the list itself, not
    // the page.
    if (focus_pull_request_search_pending) {
        focus_pull_request_search_pending = false;
        window.on_next_frame(
            [list = pull_request_list](gui::Window& window, gui::App& app) { list.read(app).focus(window, app); });
    }
    return render_signed_in(window, cx);
}

// Uses the same element id and focus handle as the signed-in view, so the page's focus handle is
// tracked whichever of the two is drawn.
gui::AnyElement GithubPage::render_sign_in_prompt(PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    return gui::v_flex()
        .id("page-github")
        .track_focus(focus_handle_)
        .size_full()
        .items_center()
        .justify_center()
        .gap(gui::rems(0.75f))
        .bg(theme.colors.background)
        .child(kit::icon("icons/github.svg").size(gui::rems(2.5f)).color(theme.colors.foreground))
        .child(gui::div()
                   .id("github-sign-in-title")
                   .text_size(gui::rems(1.25f))
                   .font_weight(gui::FontWeight::Semibold)
                   .child("Sign in to bring GitHub work into the app."))
        .child(gui::div()
                   .max_w(gui::px(460))
                   .text_center()
                   .text_size(gui::rems(0.875f))
                   .text_color(theme.colors.muted_foreground)
                   .child("Sign in with GitHub to unlock notifications, repository browsing, pull request reviews, "
                          "issues, and branch-to-PR shortcuts in one place."))
        .child(gui::div().h(gui::rems(0.25f)))
        .child(kit::button("github-access-sign-in")
                   .icon("icons/github.svg")
                   .label("Sign in with GitHub")
                   .primary()
                   .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                       // This just begins the sign-in and leaves the page's state alone. The page
                       // changes over when a later render() finds the auth store authenticated.
                       auth_callback::AuthCallbackTarget::start_sign_in(app);
                   }));
}

// Builds the greeting, the two columns and the tab actions. The handlers made here run after this
// function has returned, so they hold a weak reference to the page and do nothing to it once it is
// gone.
gui::AnyElement GithubPage::render_signed_in(gui::Window& window, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // Kept in a local because `user` below points into it; the copy has to outlive the building of
    // the greeting.
    const AuthState auth = AuthStateStore::get(cx);
    // Null when the store holds another state. The greeting is then given an empty name and no
    // login instead of reading through the pointer.
    const auto* user = std::get_if<AuthAuthenticated>(&auth);
    // Read once and used for both the greeting and the date, so a draw that falls on midnight
    // cannot take the two from different days.
    const auto now = wall_clock();
    auto header = gui::v_flex()
                      .flex_none()
                      .gap(gui::rems(0.125f))
                      .child(gui::div()
                                 .id("github-home-greeting")
                                 .text_size(gui::rems(1.375f))
                                 .font_weight(gui::FontWeight::Semibold)
                                 .child(greeting_text(
                                     now, user ? user->user.name : "", user ? user->user.github_login : std::nullopt)))
                      .child(gui::div()
                                 .id("github-home-date")
                                 .text_size(gui::rems(0.8125f))
                                 .text_color(theme.colors.muted_foreground)
                                 .child(home_date_text(now)));
    // In a narrow window this column gives way to the saved lists.
    auto left = gui::v_flex()
                    .w(gui::px(600))
                    .min_w(gui::px(360))
                    .h_full()
                    .gap(gui::rems(0.75f))
                    .child(render_notifications_panel(cx))
                    .child(render_repositories_panel(cx));
    // Makes the handler for one direction: step(1) for the next tab, step(-1) for the previous
    // one. The inner lambda takes its first argument as const auto&, so the same code serves both
    // action types.
    auto step = [weak = cx.weak_entity()](std::ptrdiff_t by) {
        return [weak, by](const auto&, gui::Window& window, gui::App& app) {
            (void)weak.update(
                app, [&](GithubPage& page, PageContext& cx) { page.saved_lists().step(page, by, window, cx); });
            // Outside the weak update, so the action ends at this page even when the update could
            // not run, and no outer element handles the same key press a second time.
            window.stop_propagation();
        };
    };
    // The two columns need at least 360 px each, 720 together. The padding on both sides and the
    // gap between the columns add 3.25 rem, 52 px at 16 px per rem, so this view needs about 772
    // px of width. Raising either minimum raises that figure.
    return gui::v_flex()
        .id("page-github")
        .track_focus(focus_handle_)
        .on_action<NextPageTab>(step(1))
        .on_action<PreviousPageTab>(step(-1))
        .size_full()
        .p(gui::rems(1.25f))
        .gap(gui::rems(1))
        .bg(theme.colors.sidebar)
        .child(std::move(header))
        .child(gui::h_flex()
                   .items_start()
                   .flex_1()
                   .min_h(gui::px(0))
                   .w_full()
                   .gap(gui::rems(0.75f))
                   .child(std::move(left))
                   .child(render_pull_request_panel(window, cx)));
}

// The header carries two separate numbers: the red badge is the delegate's unread count, the grey
// chip the number of matched rows. Both are read again at each draw, so nothing here has to be
// kept in step with the list.
gui::AnyElement GithubPage::render_notifications_panel(PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    const auto& delegate = notification_list.read(cx).delegate();
    std::size_t unread = delegate.unread_count();
    std::size_t matching = delegate.grouped().matched_rows().size();
    auto header = panel_header("icons/bell.svg", "Notifications", theme);
    if (unread > 0)
        header.child(gui::div()
                         .id("github-notifications-unread")
                         .flex_none()
                         .p_x(gui::rems(0.375f))
                         .rounded_full()
                         .bg(error_color(theme))
                         .text_color(gui::rgb(0xffffff))
                         .text_size(gui::rems(0.6875f))
                         .font_weight(gui::FontWeight::Semibold)
                         .child(std::to_string(unread)));
    // The spacer is added even when neither number is shown. It keeps the unread badge next to the
    // title and the chip at the right edge; swapping the order of these steps would swap their
    // places.
    header.child(gui::div().flex_1());
    if (matching > 0)
        header.child(count_chip("github-notifications-count", matching, theme));
    auto body = panel("github-home-notifications", theme).flex_1().child(std::move(header));
    // The error is an extra line above the list, not a replacement for it, so the list and its
    // search field are drawn after a failure as well.
    if (notifications_error)
        body.child(error_line("github-notifications-error", *notifications_error, theme));
    return std::move(body).child(
        gui::div()
            .flex_1()
            .min_h(gui::px(0))
            .child(ui::variable_list::variable_list(notification_list).placeholder("Search notifications...")));
}

gui::AnyElement GithubPage::render_repositories_panel(PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // kit::ListState does not carry the delegate's type, so it has to be named here and must be
    // the one the list was created with. The number is that of the rows the delegate currently
    // lists, not a separately stored total.
    std::size_t listed = repository_list.read(cx).delegate<GithubRepositoryListDelegate>().visible_rows().size();
    auto header = panel_header("icons/folder.svg", "My Repositories", theme).child(gui::div().flex_1());
    if (listed > 0)
        header.child(count_chip("github-repositories-count", listed, theme));
    auto body = panel("github-home-repositories", theme).flex_1().child(std::move(header));
    if (repositories_error)
        body.child(error_line("github-repositories-error", *repositories_error, theme));
    return std::move(body).child(
        gui::div()
            .flex_1()
            .min_h(gui::px(0))
            .child(kit::list(repository_list).search_placeholder("Search repositories...").size_full()));
}

// Builds one tab for each saved list plus the trailing "Manage tabs", then the body that belongs
// to the current choice: the management view, or the active list with its error, if any.
gui::AnyElement GithubPage::render_pull_request_panel(gui::Window&, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto tabs = kit::tab_bar("github-home-pr-tabs");
    const auto& lists = saved_lists_.tabs();
    // Starts at the index of the trailing tab, one past the last list, and is overwritten when a
    // list's id matches the active one. With three lists, 0 to 2 are the lists and 3 is "Manage
    // tabs", which therefore also appears selected when no id matches.
    std::optional<std::size_t> selected = lists.size();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const auto& state = lists[i];
        if (saved_lists_.active_id() == state.tab.id)
            selected = i;
        // No count until a fetch told it: an unfetched or failed list is not empty.
        auto label = gui::h_flex().gap(gui::rems(0.375f)).child(state.tab.name);
        if (state.counted)
            label.child(
                count_chip(gui::ElementId("github-home-pr-tab-count", std::int64_t(i)), state.rows.size(), theme));
        tabs.tab_element(std::move(label));
    }
    // Outside the scrolled tabs: however many lists there are, managing them is in view.
    tabs.trailing_tab(gui::h_flex()
                          .gap(gui::rems(0.375f))
                          .child(kit::icon("icons/settings-2.svg").size(gui::rems(0.875f)))
                          .child("Manage tabs"));
    auto weak = cx.weak_entity();
    // The index goes to set_active() unchanged, so that method has to accept lists.size() as the
    // choice of "Manage tabs" besides the indices of the lists themselves.
    tabs.selected(selected).on_click([weak](std::size_t index, gui::Window&, gui::App& app) {
        (void)weak.update(
            app, [&](GithubPage& page, PageContext& cx) { page.saved_lists().set_active(page, index, cx); });
    });

    auto body = panel("github-home-pull-requests", theme)
                    .flex_1()
                    .min_w(gui::px(kPullRequestPanelMinWidth))
                    .h_full()
                    .child(gui::div().flex_none().p_x(gui::rems(0.5f)).pt(gui::rems(0.25f)).child(std::move(tabs)));
    // Returns before the error line and the list, so neither is drawn while managing. The body
    // follows managing() but the highlighted tab follows active_id(), so SavedLists has to change
    // the two together.
    if (saved_lists_.managing())
        return std::move(body).child(render_manage_pull_request_tabs(cx));
    if (const auto& error = saved_lists_.error())
        body.child(error_line("github-pull-requests-error", *error, theme));
    const auto* active = saved_lists_.active();
    // An active list named "Need Review" gives "Search need review...". active() may be null, and
    // the general wording stands in for the name then.
    std::string placeholder
        = active ? "Search " + ui::lower_unicode(active->tab.name) + "..." : "Search pull requests...";
    return std::move(body).child(
        gui::div()
            .flex_1()
            .min_h(gui::px(0))
            .child(ui::variable_list::variable_list(pull_request_list).placeholder(std::move(placeholder))));
}

// Has two outcomes, an invitation to create the first list or the rows followed by the end drop
// zone. Both keep the same header and go through `column`, so they scroll alike.
gui::AnyElement GithubPage::render_manage_pull_request_tabs(PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    // Shared by "Add list" and "Create first list". Passing no tab is what makes the dialog create
    // a list; the Edit button of a row passes one.
    auto open_new = [weak](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)weak.update(app,
            [&](GithubPage& page, PageContext& cx) { page.open_pull_request_tab_dialog(std::nullopt, window, cx); });
    };
    auto header = gui::h_flex()
                      .flex_none()
                      .items_start()
                      .gap(gui::rems(0.75f))
                      .child(gui::v_flex()
                                 .flex_1()
                                 .gap(gui::rems(0.25f))
                                 .child(gui::h_flex()
                                            .gap(gui::rems(0.5f))
                                            .child(kit::icon("icons/settings-2.svg").size(gui::rems(1)))
                                            .child(gui::div()
                                                       .text_size(gui::rems(1))
                                                       .font_weight(gui::FontWeight::Semibold)
                                                       .child("Manage tabs")))
                                 .child(gui::div()
                                            .text_size(gui::rems(0.8125f))
                                            .text_color(theme.colors.muted_foreground)
                                            .child("Drag to reorder, then edit or delete saved pull request lists.")))
                      .child(kit::button("github-home-manage-add-pr-tab")
                                 .icon("icons/plus.svg")
                                 .label("Add list")
                                 .primary()
                                 .small()
                                 .on_click(open_new));
    auto view
        = gui::v_flex().id("github-home-manage-tabs").p(gui::rems(1)).gap(gui::rems(0.75f)).child(std::move(header));
    // The page's own focus: the keys scroll the list of tabs while the page has them.
    auto column = [&](gui::Div content) {
        // The scroll handle belongs to SavedLists, because the elements are built anew at each
        // draw and a handle made here would lose the scroll position.
        return kit::scroll_column(
            "github-home-manage-tabs-column", std::move(content), saved_lists_.manage_scroll(), focus_handle_)
            .flex_1()
            .min_h(gui::px(0));
    };
    // Leaves early, so with no lists there is no drop zone either; there would be nothing to drag
    // to it.
    if (saved_lists_.tabs().empty())
        return column(std::move(view).child(
            gui::v_flex()
                .id("github-home-manage-empty")
                .items_center()
                .justify_center()
                .gap(gui::rems(0.75f))
                .p_y(gui::rems(3))
                .text_color(theme.colors.muted_foreground)
                .child(kit::icon("icons/git-pull-request-arrow.svg")
                           .size(gui::rems(2))
                           .color(theme.colors.muted_foreground))
                .child(gui::div().text_size(gui::rems(0.875f)).child("No saved pull request lists"))
                .child(
                    kit::button("github-home-manage-empty-add-pr-tab").label("Create first list").on_click(open_new))));
    for (std::size_t i = 0; i < saved_lists_.tabs().size(); ++i)
        view.child(render_manage_row(i, cx));
    // The colours are copied into the lambda because it runs during a drag, after this function
    // and its theme reference are gone. The payload is ignored: any saved list may be dropped at
    // the end, the last one included.
    auto highlight
        = [ring = theme.colors.ring, bg = theme.colors.accent](gui::Style& style, const DraggedPullRequestTab&) {
              style.border_color = ring;
              style.background = bg;
          };
    // Dropping on a row aims at that row's own index, so no row can stand for the place after the
    // last one. This zone supplies it.
    return column(std::move(view).child(
        gui::h_flex()
            .id("github-home-manage-tab-end-drop-zone")
            .flex_none()
            .h(gui::px(44))
            .justify_center()
            .rounded(gui::px(theme.radius))
            .border()
            .border_color(theme.colors.border)
            .text_size(gui::rems(0.8125f))
            .text_color(theme.colors.muted_foreground)
            .child("Drag here to move to the end")
            .drag_over<DraggedPullRequestTab>(highlight)
            .on_drop<DraggedPullRequestTab>([weak](const DraggedPullRequestTab& dragged, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](GithubPage& page, PageContext& cx) {
                    SavedLists& lists = page.saved_lists();
                    // The dragged list is looked up by id at the moment of the drop, since
                    // positions may have changed while the drag was under way; if the id is no
                    // longer found, the drop does nothing. The target is one past the last index:
                    // with three lists, dragging the first one here calls move() with 0 and 3.
                    if (auto from = lists.position_of(dragged.id))
                        lists.move(page, *from, lists.tabs().size(), cx);
                });
            })));
}

// `index` must be below tabs().size(), as it is not checked. It also forms the ids of the row's
// elements, so those name a position, not a particular list.
gui::AnyElement GithubPage::render_manage_row(std::size_t index, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // A reference into saved_lists_, good for this draw. The handlers below capture copies of what
    // they need from it, because they run later, when the lists may have been changed.
    const auto& tab = saved_lists_.tabs()[index].tab;
    auto weak = cx.weak_entity();
    auto summary = filter_summary(tab.filters);
    auto tags = gui::h_flex().flex_wrap().gap(gui::rems(0.25f));
    // A list without filters gets a sentence in place of tags, so the row does not look
    // unfinished. The loop after it then has nothing to add; it moves the texts out, so `summary`
    // must not be read afterwards.
    if (summary.empty())
        tags.child(gui::div()
                       .text_size(gui::rems(0.75f))
                       .text_color(theme.colors.muted_foreground)
                       .child("All open pull requests"));
    for (auto& text : summary)
        tags.child(kit::tag(std::move(text)).small());

    // The drag starts from this handle and not from the whole row, which leaves the buttons free
    // for clicks. The payload carries the name for the preview and the id for finding the list
    // again when it is dropped.
    auto handle
        = gui::div()
              .id(gui::ElementId("github-home-manage-drag-pr-tab", std::int64_t(index)))
              .flex_none()
              .p(gui::rems(0.25f))
              .rounded(gui::px(theme.radius))
              .cursor_pointer()
              .hover([bg = theme.colors.secondary](gui::Style& s) { s.background = bg; })
              .child(kit::icon("icons/ellipsis-vertical.svg").size(gui::rems(1)).color(theme.colors.muted_foreground))
              .on_drag<DraggedPullRequestTab>({ tab.name, tab.id },
                  [](const DraggedPullRequestTab& dragged, gui::Point, gui::Window&, gui::App& app) {
                      // The theme is fetched from the app when the preview is built, not captured
                      // from the row, whose reference would no longer be valid by then.
                      return drag_preview(dragged, kit::Theme::of(app));
                  });
    auto highlight = [ring = theme.colors.ring, bg = theme.colors.accent, id = tab.id](
                         gui::Style& style, const DraggedPullRequestTab& dragged) {
        // The row being dragged is not offered as its own target. Ids are compared because the
        // payload has no index.
        if (dragged.id == id)
            return;
        style.border_color = ring;
        style.background = bg;
    };
    return gui::h_flex()
        .id(gui::ElementId("github-home-manage-tab-row", std::int64_t(index)))
        .flex_none()
        .items_start()
        .gap(gui::rems(0.75f))
        .p(gui::rems(0.75f))
        .rounded(gui::px(theme.radius))
        .border()
        .border_color(theme.colors.border)
        .bg(theme.colors.background)
        .drag_over<DraggedPullRequestTab>(highlight)
        .on_drop<DraggedPullRequestTab>(
            [weak, index](const DraggedPullRequestTab& dragged, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](GithubPage& page, PageContext& cx) {
                    // The source is found by id at the time of the drop, the target is the
                    // position this row was drawn at. With lists A, B and C, dropping C on the
                    // first row calls move() with 2 and 0. A row dropped on itself still gets
                    // here, with both numbers equal.
                    if (auto from = page.saved_lists().position_of(dragged.id))
                        page.saved_lists().move(page, *from, index, cx);
                });
            })
        .child(std::move(handle))
        .child(gui::v_flex()
                   .flex_1()
                   .min_w(gui::px(0))
                   .gap(gui::rems(0.375f))
                   .child(gui::div()
                              .id(gui::ElementId("github-home-manage-tab-name", std::int64_t(index)))
                              .text_size(gui::rems(0.875f))
                              .font_weight(gui::FontWeight::Medium)
                              .child(tab.name))
                   .child(gui::div()
                              .id(gui::ElementId("github-home-manage-tab-summary", std::int64_t(index)))
                              .child(std::move(tags))))
        .child(gui::h_flex()
                   .flex_none()
                   .gap(gui::rems(0.375f))
                   .child(kit::button(gui::ElementId("github-home-manage-edit-pr-tab", std::int64_t(index)))
                              .icon("icons/square-pen.svg")
                              .label("Edit")
                              .outline()
                              .small()
                              .on_click([weak, tab](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                                  (void)weak.update(app, [&](GithubPage& page, PageContext& cx) {
                                      // Hands over the list as it was when the row was drawn. The
                                      // handler keeps its own copy and passes on another, so the
                                      // button can be clicked again.
                                      page.open_pull_request_tab_dialog(tab, window, cx);
                                  });
                              }))
                   .child(kit::button(gui::ElementId("github-home-manage-delete-pr-tab", std::int64_t(index)))
                              .label("Delete")
                              .danger()
                              .small()
                              .on_click([weak, tab](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                                  (void)weak.update(app, [&](GithubPage& page, PageContext& cx) {
                                      // Nothing is deleted at this point; the click leads to the
                                      // confirmation, which receives the whole list and not an
                                      // index that could have shifted by the time the user
                                      // answers.
                                      page.confirm_delete_pull_request_tab(tab, window, cx);
                                  });
                              })));
}

} // namespace workspace::github_page
