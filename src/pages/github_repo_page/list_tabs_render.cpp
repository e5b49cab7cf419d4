// The Pull Requests and Issues tabs: a filter column (search and filters panel) beside the
// error line, the state tabs with their counts and pagination, and the shown state's list.

#include "kit/button.h"
#include "kit/icon.h"
#include "kit/pagination.h"
#include "kit/scroll_column.h"
#include "kit/spinner.h"
#include "kit/tabs.h"
#include "kit/toggle.h"
#include "pages/github_repo_page/github_repo_page.h"

namespace workspace::github_repo_page {
namespace {

using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;
using gui::px;
using gui::rems;

// In pixels, while the texts and gaps inside are in rems, so the column keeps its width when the
// root font size changes.
constexpr float kFilterColumnWidth = 300;

gui::AnyElement section_title(std::string text, const kit::Theme& theme)
{
    return gui::div()
        .text_size(rems(0.75f))
        .font_weight(gui::FontWeight::Semibold)
        .text_color(theme.colors.muted_foreground)
        .child(std::move(text));
}

// A state tab: the state's icon, its name and the count in a small tag, none until the
// state answered: a list not fetched yet is not empty.
gui::AnyElement repo_pull_request_list_tab(
    std::string id, std::string icon, std::string label, std::optional<std::uint64_t> count, const kit::Theme& theme)
{
    // Despite its name this also builds the issue state tabs.
    auto row = gui::h_flex()
                   .items_center()
                   .gap(rems(0.375f))
                   .child(kit::icon(std::move(icon)).size(rems(0.875f)).color(theme.colors.muted_foreground))
                   .child(std::move(label));
    // A count of 0 still gets its tag; only a missing count leaves it out. The id belongs to the
    // tag and not to the tab, so it exists only when there is a number.
    if (count)
        row.child(gui::div()
                      .id(std::move(id))
                      .p_x(rems(0.375f))
                      .rounded_full()
                      .bg(theme.colors.muted)
                      .text_size(rems(0.6875f))
                      .text_color(theme.colors.muted_foreground)
                      .child(std::to_string(*count)));
    return row;
}

gui::AnyElement error_line(std::string id, std::string text, const kit::Theme& theme)
{
    // The text sits in a child with min width 0. Without that a flex child will not shrink below
    // its content, and a long message would widen the line instead of being truncated.
    return gui::h_flex()
        .id(std::move(id))
        .flex_none()
        .items_center()
        .gap(rems(0.5f))
        .m_x(rems(0.75f))
        .mt(rems(0.75f))
        .p_x(rems(0.75f))
        .p_y(rems(0.5f))
        .rounded(px(theme.radius))
        .bg(theme.colors.danger.opacity(0.1f))
        .text_size(rems(0.8125f))
        .text_color(theme.colors.danger)
        .child(kit::icon("icons/circle-alert.svg").size(rems(0.875f)).color(theme.colors.danger))
        .child(gui::div().min_w(px(0)).truncate().child(std::move(text)));
}

gui::AnyElement filter_column(gui::AnyElement search, std::string scroll_id, gui::AnyElement panel,
    const gui::ScrollHandle& scroll, const gui::FocusHandle& focus, const kit::Theme& theme)
{
    // The search stays outside the scrolling part, so it remains in reach however far the filters
    // are scrolled. The scroll part takes the remaining height, and its min height of 0 lets it
    // shrink and scroll rather than push the column taller than the page.
    return gui::v_flex()
        .flex_none()
        .w(px(kFilterColumnWidth))
        .h_full()
        .border_r(px(1))
        .border_color(theme.colors.border)
        .bg(theme.colors.sidebar)
        .child(gui::div().flex_none().p(rems(0.75f)).child(std::move(search)))
        .child(kit::scroll_column(scroll_id + "-column",
            gui::v_flex().id(scroll_id).p_x(rems(0.75f)).pb(rems(0.75f)).child(std::move(panel)), scroll, focus)
                   .flex_1()
                   .min_h(px(0)));
}

gui::AnyElement labelled(std::string title, gui::AnyElement control, const kit::Theme& theme)
{
    return gui::v_flex().gap(rems(0.375f)).child(section_title(std::move(title), theme)).child(std::move(control));
}

gui::AnyElement loading_suggestions(const kit::Theme& theme)
{
    return gui::h_flex()
        .id("github-repo-filter-options-loading")
        .items_center()
        .gap(rems(0.5f))
        .text_size(rems(0.75f))
        .text_color(theme.colors.muted_foreground)
        .child(kit::spinner().color(theme.colors.muted_foreground))
        .child("Loading filter suggestions...");
}

} // namespace

// Builds one token section for either tab, from top to bottom: title, chosen tokens as chips,
// input, suggestions. The pulls flag has to pick the token list, the input, the id prefixes and
// the page methods alike; one mismatch would show one tab's tokens and edit the other's.
gui::AnyElement GithubRepoPage::render_filter_token_section(bool pulls, RepoFilterTokenKind kind, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    const auto& info = filter_token_info(kind);
    const std::string title(info.title);
    const auto& tokens = pulls ? filter_tokens(pull_requests.filters, kind) : filter_tokens(issues.filters, kind);
    // The kind is used as an index without a check, so callers must stay below
    // kPullRequestTokenKinds or kIssueTokenKinds, as the two render loops do.
    const auto& input
        = pulls ? list_controls.pull_request_tokens[std::size_t(kind)] : list_controls.issue_tokens[std::size_t(kind)];
    // Ids are built from prefix, title and token. The title keeps them apart when one name appears
    // under two kinds, for instance a login chosen both as author and as assignee.
    const std::string remove_prefix
        = pulls ? "github-repo-pr-filter-token-remove-" : "github-repo-issue-filter-remove-";
    const std::string suggestion_prefix
        = pulls ? "github-repo-pr-filter-suggestion-" : "github-repo-issue-filter-suggestion-";
    // Click handlers hold the page weakly, so they do not keep it alive. The result of update is
    // discarded, and a click that no longer reaches the page passes without a message.
    auto weak = cx.weak_entity();

    auto column = gui::v_flex().gap(rems(0.375f)).child(section_title(title, theme));
    // With no tokens the row is left out altogether, since an empty one would still add the
    // column's gap.
    if (!tokens.empty()) {
        auto chips = gui::h_flex().flex_wrap().gap(rems(0.375f));
        // Each handler captures its own copy of the token. The loop variable refers to an element
        // of the very list that the removal changes, and it is gone by the time of the click.
        for (const auto& token : tokens)
            chips.child(gui::h_flex()
                            .items_center()
                            .gap(rems(0.25f))
                            .pl(rems(0.5f))
                            .pr(rems(0.125f))
                            .p_y(px(1))
                            .rounded(px(theme.radius))
                            .bg(theme.colors.secondary)
                            .text_size(rems(0.75f))
                            .child(token)
                            .child(kit::button(remove_prefix + title + "-" + token)
                                       .icon("icons/x.svg")
                                       .ghost()
                                       .xsmall()
                                       .tooltip("Remove")
                                       .on_click([weak, pulls, kind, token](
                                                     const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                           (void)weak.update(app, [&](Page& page, PageContext& cx) {
                                               if (pulls)
                                                   page.remove_pull_request_filter_token(kind, token, cx);
                                               else
                                                   page.remove_issue_filter_token(kind, token, cx);
                                           });
                                       })));
        column.child(std::move(chips));
    }
    column.child(kit::text_input(input).id(
        std::string(pulls ? "github-repo-pr-filter-input-" : "github-repo-issue-filter-input-") + title));
    // Worked out anew on each render. The InputChanged handlers in subscribe_to_list_controls do
    // nothing but notify, and that is what brings the suggestions in line with the typed text.
    // Passing tokens as chosen keeps names already picked from being offered again.
    auto offered = filter_suggestions(kind, input.read(cx).value(), tokens);
    if (!offered.empty()) {
        auto row = gui::h_flex().flex_wrap().gap(rems(0.25f));
        // A click hands the offered name straight to the add method, without the trimming and
        // clearing that the Enter handler does for issue inputs. The text is copied into the
        // handler because offered ends with this call.
        for (auto& text : offered)
            row.child(kit::button(suggestion_prefix + title + "-" + text)
                          .label(text)
                          .outline()
                          .xsmall()
                          .on_click([weak, pulls, kind, text](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                              (void)weak.update(app, [&](Page& page, PageContext& cx) {
                                  if (pulls)
                                      page.add_pull_request_filter_token(kind, text, cx);
                                  else
                                      page.add_issue_filter_token(kind, text, cx);
                              });
                          }));
        column.child(std::move(row));
    }
    return column;
}

gui::AnyElement GithubRepoPage::render_pull_request_filters(PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    // Whether there is something to clear is asked of the chip builder, so a filter that yields no
    // chip leaves the button disabled.
    const bool active = !repo_pull_request_filter_chips(pull_requests.filters).empty();
    auto panel = gui::v_flex().gap(rems(1));
    panel.child(gui::h_flex()
                    .items_center()
                    .justify_between()
                    .child(gui::div().font_weight(gui::FontWeight::Semibold).child("Filters"))
                    .child(kit::button("github-repo-pr-filters-clear-panel")
                               .label("Clear")
                               .ghost()
                               .xsmall()
                               .disabled(!active)
                               .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                   (void)weak.update(
                                       app, [](Page& page, PageContext& cx) { page.clear_pull_request_filters(cx); });
                               })));
    // The loading line and the error take turns: load_pull_request_filter_options resets the error
    // when it sets loading, and lowers loading before it stores an error.
    if (filter_options.loading)
        panel.child(loading_suggestions(theme));
    if (filter_options.error)
        panel.child(gui::div()
                        .id("github-repo-filter-options-error")
                        .text_size(rems(0.75f))
                        .text_color(theme.colors.danger)
                        .child(*filter_options.error));
    // Sections follow the numbering of the token kinds, so reordering the enum reorders the panel.
    for (std::size_t k = 0; k < kPullRequestTokenKinds; ++k)
        panel.child(render_filter_token_section(true, RepoFilterTokenKind(k), cx));
    const auto& c = list_controls;
    // The selects draw from their own entities and not from pull_requests.filters. Code that
    // changes the filters by another way has to set the select too, as reset_list_tabs does.
    panel.child(
        labelled("Review", kit::select(c.review_select).id("github-repo-pr-review-select").w(gui::relative(1)), theme));
    panel.child(labelled(
        "Base branch", kit::select(c.base_select).id("github-repo-pr-base-select").w(gui::relative(1)), theme));
    panel.child(
        labelled("Sort", kit::select(c.sort_select).id("github-repo-pr-sort-select").w(gui::relative(1)), theme));
    // Unlike the selects, the checkbox takes its state from the filters at each render, so a reset
    // of pull_requests unticks or ticks it without further work.
    panel.child(kit::checkbox("github-repo-pr-include-drafts-panel")
                    .label("Include draft pull requests")
                    .checked(pull_requests.filters.include_drafts)
                    .on_click([weak](bool checked, gui::Window&, gui::App& app) {
                        (void)weak.update(app,
                            [&](Page& page, PageContext& cx) { page.set_pull_request_include_drafts(checked, cx); });
                    }));
    return panel;
}

// Same layout as the pull request panel, but fed by issues.filters. The suggestions come from the
// one filter_options that both tabs share, so a single load per repository serves the two panels.
gui::AnyElement GithubRepoPage::render_issue_filters(PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    auto panel = gui::v_flex().gap(rems(1));
    // Clear is enabled by issue_filters_active here, where the pull request panel counts chips.
    panel.child(gui::h_flex()
                    .items_center()
                    .justify_between()
                    .child(gui::div().font_weight(gui::FontWeight::Semibold).child("Filters"))
                    .child(kit::button("github-repo-issue-filters-clear")
                               .label("Clear")
                               .ghost()
                               .xsmall()
                               .disabled(!issue_filters_active(issues.filters))
                               .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                   (void)weak.update(
                                       app, [](Page& page, PageContext& cx) { page.clear_issue_filters(cx); });
                               })));
    if (filter_options.loading)
        panel.child(loading_suggestions(theme));
    // Issue kinds are the first kIssueTokenKinds values of the same enum, so a kind meant for pull
    // requests alone must come after them.
    for (std::size_t k = 0; k < kIssueTokenKinds; ++k)
        panel.child(render_filter_token_section(false, RepoFilterTokenKind(k), cx));
    panel.child(labelled("Sort",
        kit::select(list_controls.issue_sort_select).id("github-repo-issue-sort-select").w(gui::relative(1)), theme));
    return panel;
}

// Puts the filter column on the left and, on the right, the error, the state tabs and the list of
// the selected state. The state is read from pull_requests at each call; the handlers only call
// page methods and change nothing here themselves.
gui::AnyElement GithubRepoPage::render_pull_requests(gui::Window&, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    const auto& c = list_controls;
    auto search = kit::text_input(c.pull_request_search)
                      .id("github-repo-pr-search")
                      .prefix(kit::icon("search").size(rems(0.875f)).color(theme.colors.muted_foreground));

    using Tab = RepoPullRequestStateTab;
    // Tabs are matched by position: selected turns the enum value into an index, and a click sends
    // an index back. They must therefore be added in the order of RepoPullRequestStateTab, or a
    // click on one state would open another.
    auto tabs
        = kit::tab_bar("github-repo-pull-request-list-tabs")
              .tab_element(repo_pull_request_list_tab("github-repo-pr-count-open", "icons/git-pull-request.svg", "Open",
                  pull_request_state_count(Tab::Open, cx), theme))
              .tab_element(repo_pull_request_list_tab("github-repo-pr-count-merged", "icons/git-merge.svg", "Merged",
                  pull_request_state_count(Tab::Merged, cx), theme))
              .tab_element(repo_pull_request_list_tab("github-repo-pr-count-closed",
                  "icons/git-pull-request-closed.svg", "Closed", pull_request_state_count(Tab::Closed, cx), theme))
              .selected(std::size_t(pull_requests.state_tab))
              .on_click([weak](std::size_t index, gui::Window& window, gui::App& app) {
                  (void)weak.update(
                      app, [&](Page& page, PageContext& cx) { page.set_active_pull_requests_tab(index, window, cx); });
              });
    // Pull requests keep a page, a page total and a list for each state, so this one index serves
    // all three.
    const std::size_t shown = std::size_t(pull_requests.state_tab);
    auto bar = gui::h_flex()
                   .flex_none()
                   .items_center()
                   .justify_between()
                   .gap(rems(1))
                   .p_x(rems(0.75f))
                   .pt(rems(0.5f))
                   .child(std::move(tabs));
    // Page numbers belong to the unsearched list, while a search makes the tab counts follow the
    // visible rows, so pagination is shown only with an empty search. A search of spaces alone
    // counts as empty. It also needs more than one page: a total of 1 shows nothing, a total of 2
    // does.
    if (search_text(c.pull_request_search, cx).empty() && pull_requests.total_pages[shown] > 1)
        bar.child(kit::pagination("pr-pagination")
                      .current_page(pull_requests.pages[shown])
                      .total_pages(pull_requests.total_pages[shown])
                      .on_click([weak](std::size_t page_number, gui::Window&, gui::App& app) {
                          (void)weak.update(
                              app, [&](Page& page, PageContext& cx) { page.set_pull_request_page(page_number, cx); });
                      }));

    // Takes what the fixed filter column leaves, about 700 of 1000 pixels. The min width of 0 lets
    // it shrink below the width of its rows in a narrow window.
    auto right = gui::v_flex().flex_1().min_w(px(0)).h_full();
    // The error stands above the tabs and does not replace the list, so rows already loaded stay
    // in view beneath it.
    if (pull_requests.error)
        right.child(error_line("github-repo-pr-error", *pull_requests.error, theme));
    // The list box takes the height left under the bar. Its min height of 0 holds it to that
    // space, so a long list does not stretch the page.
    right.child(std::move(bar))
        .child(gui::div()
                   .id("github-repo-pr-list")
                   .flex_1()
                   .min_h(px(0))
                   .child(ui::variable_list::variable_list(c.pull_request_lists[shown])));
    // Each tab passes its own scroll handle, which keeps the two panels' scroll positions apart,
    // while the focus handle columns.filters is common to both.
    return gui::h_flex()
        .id("github-repo-pulls")
        .size_full()
        .child(filter_column(std::move(search), "github-repo-pr-filters-scroll", render_pull_request_filters(cx),
            columns.pull_request_filters, columns.filters, theme))
        .child(std::move(right));
}

gui::AnyElement GithubRepoPage::render_issues(gui::Window& window, PageContext& cx)
{
    // Must stay first. It gets the page context and may change the page, and everything below
    // reads the issue state, so a change it makes is shown in this same render.
    settle_pending_issue_target(window, cx);
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    const auto& c = list_controls;
    auto search = kit::text_input(c.issue_search)
                      .id("github-repo-issue-search")
                      .prefix(kit::icon("search").size(rems(0.875f)).color(theme.colors.muted_foreground));

    using Tab = RepoIssueStateTab;
    // The order must follow RepoIssueStateTab, as the index is used in both directions here too.
    auto tabs
        = kit::tab_bar("github-repo-issue-list-tabs")
              .tab_element(repo_pull_request_list_tab("github-repo-issue-count-open", "icons/circle-dot.svg", "Open",
                  issue_state_count(Tab::Open, cx), theme))
              .tab_element(repo_pull_request_list_tab("github-repo-issue-count-closed", "icons/circle-check.svg",
                  "Closed", issue_state_count(Tab::Closed, cx), theme))
              .tab_element(repo_pull_request_list_tab("github-repo-issue-count-not-planned", "icons/circle-slash.svg",
                  "Not Planned", issue_state_count(Tab::NotPlanned, cx), theme))
              .selected(std::size_t(issues.state_tab))
              .on_click([weak](std::size_t index, gui::Window&, gui::App& app) {
                  (void)weak.update(app, [&](Page& page, PageContext& cx) { page.set_active_issues_tab(index, cx); });
              });
    // Same mapping as issue_page_slot, and the two have to agree: the tab count is read with that
    // function, the page with this value.
    const std::size_t slot = issues.state_tab == Tab::Open ? 0 : 1;
    auto bar = gui::h_flex()
                   .flex_none()
                   .items_center()
                   .justify_between()
                   .gap(rems(1))
                   .p_x(rems(0.75f))
                   .pt(rems(0.5f))
                   .child(std::move(tabs));
    // Closed and Not Planned share one page number and one total. With pages holding 1 and 3, both
    // of them show page 3, and moving on in one moves the other as well.
    if (search_text(c.issue_search, cx).empty() && issues.total_pages[slot] > 1)
        bar.child(kit::pagination("issue-pagination")
                      .current_page(issues.pages[slot])
                      .total_pages(issues.total_pages[slot])
                      .on_click([weak](std::size_t page_number, gui::Window&, gui::App& app) {
                          (void)weak.update(
                              app, [&](Page& page, PageContext& cx) { page.set_issue_page(page_number, cx); });
                      }));

    auto right = gui::v_flex().flex_1().min_w(px(0)).h_full();
    // As on the pull request tab, the line is added above the bar and the list stays.
    if (issues.error)
        right.child(error_line("github-repo-issue-error", *issues.error, theme));
    // The list is picked by the state itself and not by slot: there are three issue lists but only
    // two page slots, and using slot would show the Closed rows under Not Planned.
    right.child(std::move(bar))
        .child(gui::div()
                   .id("github-repo-issue-list")
                   .flex_1()
                   .min_h(px(0))
                   .child(ui::variable_list::variable_list(c.issue_lists[std::size_t(issues.state_tab)])));
    return gui::h_flex()
        .id("github-repo-issues")
        .size_full()
        .child(filter_column(std::move(search), "github-repo-issue-filters-scroll", render_issue_filters(cx),
            columns.issue_filters, columns.filters, theme))
        .child(std::move(right));
}

} // namespace workspace::github_repo_page
