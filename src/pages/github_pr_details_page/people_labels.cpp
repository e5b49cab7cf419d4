// The Overview's labels, reviewers and assignees: what the column shows, the three
// popovers with their suggestions, and the add and remove writes (one label change and one
// people change at a time, each in its own slot; applied once the backend accepted it).

#include "gui/div.h"
#include "gui/virtual_list.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/popover.h"
#include "kit/scrollbar.h"
#include "kit/skeleton.h"
#include "kit/tag.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "pages/github_pr_details_page/overview_style.h"
#include "pages/github_pr_details_page/page_controls.h"
#include "pages/github_pr_details_page/people_rules.h"
#include "pages/github_shared/pull_request_rows.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;
using User = api::GithubPullRequestFilterOptionUser;

enum class PeopleList : std::uint8_t { Assignees, Reviewers };

gui::AnyElement error_line(const ErrorText& error, gui::Hsla color)
{
    if (!error)
        return gui::div();
    return gui::div().text_size(rems(0.75f)).text_color(color).child(*error);
}

// A suggestion in a popover: a full-width row that highlights under the pointer.
gui::Div suggestion_row(std::string id, gui::AnyElement content, const kit::Theme& theme)
{
    auto hover = theme.colors.list_hover;
    return std::move(gui::h_flex()
                         .id(std::move(id))
                         .w_full()
                         .items_center()
                         .p_x(rems(0.5f))
                         .p_y(rems(0.25f))
                         .rounded(px(4))
                         .text_size(rems(0.8125f))
                         .whitespace_nowrap()
                         .cursor_pointer()
                         .hover([hover](gui::Style& style) { style.background = hover; })
                         .child(std::move(content)));
}

// What a popover lists of the pull request (its labels, reviewers or assignees): rows of
// one height through a virtual list at most 240 px tall with its scroll bar, so that only
// the rows in view are built, however many there are.
gui::AnyElement popover_rows(std::string id, std::size_t count, const gui::ListScrollHandle& scroll,
    std::function<gui::AnyElement(std::size_t, gui::App&)> row)
{
    auto render = [row = std::move(row)](std::size_t start, std::size_t end, gui::Window&, gui::App& app) {
        std::vector<gui::AnyElement> rows;
        for (std::size_t i = start; i < end; ++i)
            rows.push_back(gui::div().w_full().p_y(px(2)).child(row(i, app)));
        return rows;
    };
    // The bar takes the popover's padding on the right, beside the rows rather than over their buttons.
    constexpr float kBar = 8;
    return gui::div()
        .relative_position()
        .mr(px(-kBar))
        .child(gui::uniform_list(std::move(id), count, std::move(render))
                   .w_full()
                   .max_h(px(240))
                   .pr(px(kBar))
                   .track_scroll(scroll))
        .child(kit::vertical_scrollbar("pr-popover-rows-scrollbar", scroll));
}

// The entry `i` of a list of the page's loaded details, if it is still there.
template<typename T, typename List>
std::optional<T> entry_of(const gui::WeakEntity<GithubPrDetailsPage>& weak, gui::App& app, std::size_t i, List list)
{
    auto page = weak.upgrade();
    if (!page || !page->read(app).record.details)
        return std::nullopt;
    const auto& entries = list(*page->read(app).record.details);
    if (i >= entries.size())
        return std::nullopt;
    return entries[i];
}

} // namespace

bool GithubPrDetailsPage::open_and_unmerged() const
{
    return record.details && record.details->state == api::GithubPullRequestState::Open && !record.details->merged_at;
}

const std::vector<std::size_t>& GithubPrDetailsPage::suggestion_indexes_for(SuggestionList list, gui::App& app) const
{
    SuggestionMemo& memo = suggestion_memos_[std::size_t(list)];
    const bool labels = list == SuggestionList::Labels;
    const auto& names = labels ? options.label_names : options.people_logins;
    if (memo.people_revision != record.people_revision || memo.options_revision != options.revision) {
        // One pass over what the pull request holds, however long, per change of either list.
        TakenOptions taken(names);
        if (record.details) {
            if (labels)
                for (const auto& label : record.details->labels)
                    taken.hold(label.name);
            else
                for (const auto& user :
                    list == SuggestionList::Reviewers ? record.details->requested_reviewers : record.details->assignees)
                    taken.hold(user.login);
        }
        memo = { record.people_revision, options.revision, taken.taken(), std::nullopt, {} };
    }
    const auto& input = labels              ? inputs.label_input
        : list == SuggestionList::Reviewers ? inputs.reviewer_input
                                            : inputs.assignee_input;
    const std::string& query = input.read(app).value();
    if (memo.query != query) {
        memo.indexes = suggestion_indexes(names, labels ? options.label_lower : options.people_lower, memo.taken, query,
            labels ? kLabelSuggestions : kPeopleSuggestions);
        memo.query = query;
    }
    return memo.indexes;
}

std::vector<std::string> GithubPrDetailsPage::label_suggestions(gui::App& app) const
{
    std::vector<std::string> result;
    for (std::size_t i : suggestion_indexes_for(SuggestionList::Labels, app))
        result.push_back(options.label_names[i]);
    return result;
}

std::vector<User> GithubPrDetailsPage::people_suggestions(bool reviewers, gui::App& app) const
{
    if (!record.details)
        return {};
    std::vector<User> result;
    for (std::size_t i : suggestion_indexes_for(reviewers ? SuggestionList::Reviewers : SuggestionList::Assignees, app))
        result.push_back(options.people_options[i]);
    // The author is dropped after the limit: the list can hold one less.
    if (reviewers)
        std::erase_if(result,
            [&](const User& user) { return equal_ignoring_ascii_case(user.login, record.details->author.login); });
    return result;
}

// ---- labels ----

void GithubPrDetailsPage::add_label_value(std::string text, PageContext& cx)
{
    if (forms.label_write.in_flight())
        return;
    if (!record.details) {
        forms.label_error = "No pull request selected";
        cx.notify();
        return;
    }
    const std::string name(trim_unicode_whitespace(text));
    if (name.empty())
        return;
    if (std::ranges::any_of(
            record.details->labels, [&](const auto& l) { return equal_ignoring_ascii_case(l.name, name); })) {
        clear_text(inputs.label_input, cx);
        return;
    }
    start_label_change(name, true, cx);
}

void GithubPrDetailsPage::remove_label(std::string text, PageContext& cx)
{
    if (forms.label_write.in_flight())
        return;
    if (!record.details) {
        forms.label_error = "No pull request selected";
        cx.notify();
        return;
    }
    const std::string name(trim_unicode_whitespace(text));
    if (name.empty())
        return;
    start_label_change(name, false, cx);
}

void GithubPrDetailsPage::start_label_change(std::string name, bool add, PageContext& cx)
{
    forms.label_error.reset();
    cx.notify();
    forms.label_write.start([](Page& page) -> PrWrite& { return page.forms.label_write; }, api_client_,
        write_target(*record.details), cx,
        [name, add](const api::ApiClient& client, const CurrentPrContext& pr) {
            return add ? client.add_pull_request_label(pr.owner, pr.repo, pr.number, name)
                       : client.remove_pull_request_label(pr.owner, pr.repo, pr.number, name);
        },
        [name, add](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            if (!result) {
                if (same)
                    page.forms.label_error = result.error().summary();
                return;
            }
            if (!same || !page.record.details)
                return;
            auto& labels = page.record.details->labels;
            if (add) {
                upsert_label(labels, api::GithubPullRequestLabel { .name = name });
                page.clear_text(page.inputs.label_input, cx);
            } else {
                std::erase_if(labels, [&](const auto& l) { return equal_ignoring_ascii_case(l.name, name); });
            }
            ++page.record.people_revision;
            page.forms.label_error.reset();
            page.refresh_pull_request_details_for_current_context(cx);
        });
}

// ---- assignees and requested reviewers ----

void GithubPrDetailsPage::add_person(bool reviewer, std::string text, PageContext& cx)
{
    if (forms.people_write.in_flight())
        return;
    if (!record.details) {
        forms.people_error = "No pull request selected";
        cx.notify();
        return;
    }
    const std::string login(trim_unicode_whitespace(text));
    if (login.empty())
        return;
    auto& details = *record.details;
    if (reviewer && equal_ignoring_ascii_case(login, details.author.login)) {
        forms.people_error = "You cannot request a review from the pull request author.";
        cx.notify();
        return;
    }
    const auto& list = reviewer ? details.requested_reviewers : details.assignees;
    if (std::ranges::any_of(list, [&](const User& u) { return equal_ignoring_ascii_case(u.login, login); })) {
        clear_text(reviewer ? inputs.reviewer_input : inputs.assignee_input, cx);
        return;
    }
    const User entry = find_filter_option_user(options.people_options, login);
    forms.people_error.reset();
    cx.notify();
    forms.people_write.start([](Page& page) -> PrWrite& { return page.forms.people_write; }, api_client_,
        write_target(details), cx,
        [login, reviewer](const api::ApiClient& client, const CurrentPrContext& pr) {
            return reviewer ? client.request_pull_request_reviewer(pr.owner, pr.repo, pr.number, login)
                            : client.add_pull_request_assignee(pr.owner, pr.repo, pr.number, login);
        },
        [entry, reviewer](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            if (!result) {
                if (same)
                    page.forms.people_error = result.error().summary();
                return;
            }
            if (!same || !page.record.details)
                return;
            auto& details = *page.record.details;
            upsert_filter_option_user(reviewer ? details.requested_reviewers : details.assignees, entry);
            ++page.record.people_revision;
            page.clear_text(reviewer ? page.inputs.reviewer_input : page.inputs.assignee_input, cx);
            page.forms.people_error.reset();
        });
}

void GithubPrDetailsPage::remove_person(bool reviewer, std::string text, PageContext& cx)
{
    if (forms.people_write.in_flight())
        return;
    if (!record.details) {
        forms.people_error = "No pull request selected";
        cx.notify();
        return;
    }
    const std::string login(trim_unicode_whitespace(text));
    if (login.empty())
        return;
    forms.people_error.reset();
    cx.notify();
    forms.people_write.start([](Page& page) -> PrWrite& { return page.forms.people_write; }, api_client_,
        write_target(*record.details), cx,
        [login, reviewer](const api::ApiClient& client, const CurrentPrContext& pr) {
            return reviewer ? client.remove_pull_request_reviewer(pr.owner, pr.repo, pr.number, login)
                            : client.remove_pull_request_assignee(pr.owner, pr.repo, pr.number, login);
        },
        [login, reviewer](Page& page, api::ApiResult<void> result, bool same, PageContext&) {
            if (!result) {
                if (same)
                    page.forms.people_error = result.error().summary();
                return;
            }
            if (!same)
                return;
            if (page.record.details) {
                auto& list = reviewer ? page.record.details->requested_reviewers : page.record.details->assignees;
                std::erase_if(list, [&](const User& u) { return equal_ignoring_ascii_case(u.login, login); });
                ++page.record.people_revision;
            }
            page.forms.people_error.reset();
        });
}

void GithubPrDetailsPage::add_assignee_value(std::string login, PageContext& cx)
{
    add_person(false, std::move(login), cx);
}
void GithubPrDetailsPage::add_requested_reviewer_value(std::string login, PageContext& cx)
{
    add_person(true, std::move(login), cx);
}
void GithubPrDetailsPage::remove_assignee(std::string login, PageContext& cx)
{
    remove_person(false, std::move(login), cx);
}
void GithubPrDetailsPage::remove_requested_reviewer(std::string login, PageContext& cx)
{
    remove_person(true, std::move(login), cx);
}

void GithubPrDetailsPage::clear_text(const gui::Entity<kit::InputState>& input, gui::App& app)
{
    input.update(app, [](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value("", icx); });
}

void GithubPrDetailsPage::subscribe_people_inputs(gui::Context<GithubPrDetailsPage>& cx)
{
    auto weak = cx.weak_entity();
    gui::App& app = cx;
    auto on_enter = [&](const gui::Entity<kit::InputState>& input, void (Page::*add)(std::string, PageContext&)) {
        app.subscribe<kit::InputPressEnter>(input,
               [weak, add](const gui::Entity<kit::InputState>& input, const kit::InputPressEnter&, gui::App& app) {
                   std::string text = input.read(app).value();
                   (void)weak.update(app, [&](Page& page, PageContext& cx) { (page.*add)(std::move(text), cx); });
               })
            .detach();
    };
    auto on_change = [&](const gui::Entity<kit::InputState>& input, bool labels) {
        app.subscribe<kit::InputChanged>(input,
               [weak, labels](const gui::Entity<kit::InputState>&, const kit::InputChanged&, gui::App& app) {
                   (void)weak.update(app, [&](Page& page, PageContext& cx) {
                       (labels ? page.forms.label_error : page.forms.people_error).reset();
                       cx.notify();
                   });
               })
            .detach();
    };
    on_enter(inputs.label_input, &Page::add_label_value);
    on_enter(inputs.assignee_input, &Page::add_assignee_value);
    on_enter(inputs.reviewer_input, &Page::add_requested_reviewer_value);
    on_change(inputs.label_input, true);
    on_change(inputs.assignee_input, false);
    on_change(inputs.reviewer_input, false);
}

// ---- drawing ----

const GithubPrDetailsPage::PeopleRows& GithubPrDetailsPage::people_rows(gui::App& app)
{
    auto viewer = current_github_login(app);
    PeopleRows& rows = people_rows_;
    if (rows.people_revision == record.people_revision && rows.timeline_revision == record.timeline_revision
        && rows.viewer == viewer)
        return rows;
    rows = { record.people_revision, record.timeline_revision, std::move(viewer), {} };
    if (!record.details)
        return rows;
    const auto& details = *record.details;
    rows.reviewers = overview_reviewers(
        details.requested_reviewers, record.reviews, details.author.login, rows.viewer, kShownAvatars);
    return rows;
}

std::optional<gui::AnyElement> GithubPrDetailsPage::render_overview_people(gui::Window&, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const OverviewColors colors = OverviewColors::of(theme);
    const auto& details = *record.details;
    const bool labels_editable = open_and_unmerged() && !forms.label_write.in_flight();
    const bool people_editable = open_and_unmerged() && !forms.people_write.in_flight();
    // An input takes no text while a change of its kind runs or its suggestions load: an
    // Enter then would be ignored without a word.
    const bool label_input_disabled = !labels_editable || options.label_options_loading;
    const bool people_input_disabled = !people_editable || options.people_options_loading;
    auto weak = cx.weak_entity();
    auto labels_of = [](const api::GithubPullRequestDetails& d) -> const auto&
    {
        return d.labels;
    };
    auto people_of = [](bool reviewers) {
        return [reviewers](const api::GithubPullRequestDetails& d) -> const std::vector<User>& {
            return reviewers ? d.requested_reviewers : d.assignees;
        };
    };

    // Labels: a few lines of chips, a "+N" chip for the rest; the popover lists them all.
    auto labels = options.label_options_loading
        ? gui::h_flex().id("pr-overview-labels").items_center().gap(rems(0.375f))
        : github_shared::label_chip_row("pr-overview-labels", details.labels, theme);
    if (options.label_options_loading) {
        for (int i = 0; i < 3; ++i)
            labels.child(kit::skeleton().w(px(85)).h(px(17)));
    } else {
        const bool empty = details.labels.empty();
        const std::size_t count = details.labels.size();
        auto label_row = [weak, labels_editable, labels_of](std::size_t i, gui::App& app) -> gui::AnyElement {
            auto label = entry_of<api::GithubPullRequestLabel>(weak, app, i, labels_of);
            if (!label)
                return gui::div();
            return gui::h_flex()
                .w_full()
                .items_center()
                .justify_between()
                .child(github_shared::github_label_tag(*label, kit::Theme::of(app)))
                .child(
                    kit::icon_button("pr-label-remove-" + label->name, "x")
                        .ghost()
                        .xsmall()
                        .disabled(!labels_editable)
                        .on_click(on_page_click(weak, [name = label->name](Page& page, gui::Window&, PageContext& cx) {
                            page.remove_label(name, cx);
                        })));
        };
        labels.child(
            kit::popover("pr-labels-popover")
                .open(forms.labels_popover_open)
                .track_focus(inputs.label_input.read(app).focus_handle())
                .on_open_change([weak](bool open, gui::Window&, gui::App& app) {
                    (void)weak.update(app, [&](Page& page, PageContext& cx) {
                        page.forms.labels_popover_open = open;
                        if (open)
                            page.forms.label_error.reset();
                        cx.notify();
                    });
                })
                .trigger(kit::button(empty ? "pr-labels-edit-inline-empty" : "pr-labels-edit-inline")
                             .ghost()
                             .xsmall()
                             .icon("icons/square-pen.svg")
                             .label(empty ? "Add labels" : "Edit labels")
                             .disabled(!labels_editable))
                .content([=, this, scroll = popover_rows_scroll_[std::size_t(SuggestionList::Labels)]](
                             kit::PopoverState&, gui::Window&, auto& pcx) {
                    gui::App& app = pcx;
                    auto column = gui::v_flex().w(px(260)).gap(rems(0.375f)).p(rems(0.5f));
                    if (count > 0)
                        column.child(popover_rows("pr-label-rows", count, scroll, label_row));
                    column.child(
                        kit::text_input(inputs.label_input).id("pr-label-input").disabled(label_input_disabled));
                    for (const auto& name : label_suggestions(app))
                        column.child(
                            suggestion_row("pr-label-suggestion-" + name, gui::AnyElement(name), theme)
                                .on_click(on_page_click(weak, [name](Page& page, gui::Window&, PageContext& cx) {
                                    page.add_label_value(name, cx);
                                })));
                    return gui::AnyElement(std::move(column));
                }));
    }
    auto labels_section = gui::v_flex()
                              .gap(rems(0.25f))
                              .child(std::move(labels))
                              .child(error_line(forms.label_error, colors.danger))
                              .child(error_line(options.label_options_error, colors.danger));

    // People.
    auto people_popover = [&](PeopleList kind) {
        const bool reviewers = kind == PeopleList::Reviewers;
        const std::size_t count = (reviewers ? details.requested_reviewers : details.assignees).size();
        const std::string prefix = reviewers ? "pr-reviewer-" : "pr-assignee-";
        const auto& input = reviewers ? inputs.reviewer_input : inputs.assignee_input;
        auto person_row = [weak, people_editable, reviewers, prefix, list = people_of(reviewers)](
                              std::size_t i, gui::App& app) -> gui::AnyElement {
            auto user = entry_of<User>(weak, app, i, list);
            if (!user)
                return gui::div();
            return gui::h_flex()
                .w_full()
                .items_center()
                .gap(rems(0.5f))
                .text_size(rems(0.8125f))
                .child(kit::Avatar(user->login).image(user->avatar_url).size(px(18)))
                .child(gui::div().flex_1().min_w(px(0)).truncate().child(user->login))
                .child(kit::icon_button(prefix + "remove-" + user->login, "x")
                           .ghost()
                           .xsmall()
                           .disabled(!people_editable)
                           .on_click(on_page_click(
                               weak, [login = user->login, reviewers](Page& page, gui::Window&, PageContext& cx) {
                                   page.remove_person(reviewers, login, cx);
                               })));
        };
        const auto list = reviewers ? SuggestionList::Reviewers : SuggestionList::Assignees;
        return kit::popover(reviewers ? "pr-reviewers-popover" : "pr-assignees-popover")
            .open(reviewers ? forms.reviewers_popover_open : forms.assignees_popover_open)
            .track_focus(input.read(app).focus_handle())
            .on_open_change([weak, reviewers](bool open, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    (reviewers ? page.forms.reviewers_popover_open : page.forms.assignees_popover_open) = open;
                    if (open)
                        page.forms.people_error.reset();
                    cx.notify();
                });
            })
            .trigger(kit::icon_button(reviewers ? "pr-reviewers-edit" : "pr-assignees-edit", "icons/square-pen.svg")
                         .ghost()
                         .xsmall()
                         .disabled(!people_editable))
            .content([=, this, scroll = popover_rows_scroll_[std::size_t(list)]](
                         kit::PopoverState&, gui::Window&, auto& pcx) {
                gui::App& app = pcx;
                auto column = gui::v_flex().w(px(260)).gap(rems(0.375f)).p(rems(0.5f));
                if (count > 0)
                    column.child(popover_rows(prefix + "rows", count, scroll, person_row));
                column.child(kit::text_input(input)
                                 .id(reviewers ? "pr-reviewer-input" : "pr-assignee-input")
                                 .disabled(people_input_disabled));
                for (const auto& user : people_suggestions(reviewers, app))
                    column.child(suggestion_row(prefix + "suggestion-" + user.login,
                        gui::h_flex()
                            .items_center()
                            .gap(rems(0.5f))
                            .child(kit::Avatar(user.login).image(user.avatar_url).size(px(18)))
                            .child(user.login),
                        theme)
                                     .on_click(on_page_click(weak,
                                         [login = user.login, reviewers](Page& page, gui::Window&, PageContext& cx) {
                                             page.add_person(reviewers, login, cx);
                                         })));
                return gui::AnyElement(std::move(column));
            });
    };
    auto group = [&](PeopleList kind, gui::AnyElement body) {
        const bool reviewers = kind == PeopleList::Reviewers;
        return gui::v_flex()
            .gap(rems(0.375f))
            .min_w(px(160))
            .child(gui::h_flex()
                       .items_center()
                       .gap(rems(0.25f))
                       .child(gui::div()
                                  .text_size(rems(0.8125f))
                                  .font_weight(gui::FontWeight::Medium)
                                  .child(reviewers ? "Reviewers" : "Assignees"))
                       .child(people_popover(kind)))
            .child(std::move(body));
    };
    auto skeleton_row = [] {
        return gui::AnyElement(gui::h_flex()
                                   .gap(rems(0.25f))
                                   .items_center()
                                   .child(gui::h_flex()
                                              .gap(rems(0.25f))
                                              .child(kit::skeleton().size(px(24)).rounded(px(12)))
                                              .child(kit::skeleton().size(px(24)).rounded(px(12)))
                                              .child(kit::skeleton().size(px(24)).rounded(px(12)))));
    };
    auto muted = [&](std::string text) {
        return gui::AnyElement(
            gui::div().text_size(rems(0.8125f)).text_color(theme.colors.muted_foreground).child(std::move(text)));
    };
    // Avatars: the first few, then a "+N" chip for the others.
    auto avatar_row = [](std::vector<gui::AnyElement> avatars, std::string_view prefix, std::size_t more) {
        auto row = gui::h_flex().flex_wrap().items_center().gap(rems(0.375f)).children(std::move(avatars));
        if (more > 0)
            row.child(github_shared::more_chip(prefix, more));
        return gui::AnyElement(std::move(row));
    };

    gui::AnyElement reviewers_body, assignees_body;
    if (options.people_options_loading) {
        reviewers_body = skeleton_row();
        assignees_body = skeleton_row();
    } else {
        const OverviewReviewers& reviewers = people_rows(app).reviewers;
        if (reviewers.empty()) {
            reviewers_body = muted("No reviewers");
        } else {
            std::vector<gui::AnyElement> avatars;
            for (const auto& shown : reviewers.shown)
                avatars.push_back(render_reviewer_entry(shown.reviewer, shown.status, cx));
            reviewers_body = avatar_row(std::move(avatars), "github-pr-reviewers-", reviewers.more);
        }
        if (details.assignees.empty()) {
            assignees_body = muted("No assignees");
        } else {
            const std::size_t shown = std::min(details.assignees.size(), kShownAvatars);
            std::vector<gui::AnyElement> avatars;
            for (const auto& assignee : std::span(details.assignees).first(shown))
                avatars.push_back(gui::div()
                                      .id("github-pr-assignee-" + assignee.login)
                                      .tooltip(kit::tooltip(assignee.login))
                                      .child(kit::Avatar(assignee.login).image(assignee.avatar_url).size(px(24))));
            assignees_body = avatar_row(std::move(avatars), "github-pr-assignees-", details.assignees.size() - shown);
        }
    }
    auto people = gui::h_flex()
                      .id("pr-overview-people")
                      .gap(rems(2))
                      .items_start()
                      .child(group(PeopleList::Reviewers, std::move(reviewers_body)))
                      .child(group(PeopleList::Assignees, std::move(assignees_body)));
    return gui::AnyElement(gui::v_flex()
                               .gap(rems(0.75f))
                               .child(std::move(labels_section))
                               .child(std::move(people))
                               .child(error_line(options.people_options_error, colors.danger))
                               .child(error_line(forms.people_error, colors.danger)));
}

gui::AnyElement GithubPrDetailsPage::render_reviewer_entry(
    const MergedReviewer& reviewer, ReviewerStatus status, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    const OverviewColors colors = OverviewColors::of(theme);
    gui::AnyElement mark;
    std::string hover;
    auto badge = [&](std::string icon, gui::Hsla bg, gui::Hsla fg) {
        return gui::AnyElement(gui::h_flex().size(px(12)).rounded_full().items_center().justify_center().bg(bg).child(
            kit::icon(std::move(icon)).size(px(8)).color(fg)));
    };
    switch (status) {
    case ReviewerStatus::None:
        mark = gui::div().size(px(9)).rounded_full().bg(colors.attention);
        hover = "Awaiting requested review from " + reviewer.login;
        break;
    case ReviewerStatus::Approved:
        mark = badge("icons/check.svg", colors.success, gui::white());
        hover = reviewer.login + " approved";
        break;
    case ReviewerStatus::Commented:
        mark = badge("icons/message-circle.svg", theme.colors.background, theme.colors.muted_foreground);
        hover = reviewer.login + " left review comments";
        break;
    case ReviewerStatus::ChangesRequested:
        mark = badge("icons/file-diff.svg", colors.danger, gui::white());
        hover = reviewer.login + " requested changes";
        break;
    }
    return gui::div()
        .id("github-pr-reviewer-" + reviewer.login)
        .relative_position()
        .tooltip(kit::tooltip(hover))
        .child(kit::Avatar(reviewer.login).image(reviewer.avatar_url).size(px(24)))
        .child(gui::div().absolute().right(px(-2)).bottom(px(-2)).child(std::move(mark)));
}

} // namespace workspace::github_pr_details_page
