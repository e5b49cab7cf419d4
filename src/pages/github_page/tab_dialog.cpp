/*
 * Builds the form for a saved pull request list and carries its contents from preload to save.
 * create makes the inputs first and then the dialog that subscribes to them, so Enter in a token
 * field adds a token and typing there redraws the suggestions. Token edits end in
 * after_tokens_changed, which reloads the filter options when the repositories changed, and
 * suggestions reads those options on the next render. submit_action gathers the tokens, the select
 * and the drafts flag into one tab, then runs the save callback in a deferred step. Two constant
 * tables tie enum values to their texts, so their order and wording matter.
 */
#include "pages/github_page/tab_dialog.h"

#include <array>
#include <chrono>

#include "kit/button.h"
#include "kit/icon.h"
#include "kit/root.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "kit/toggle.h"
#include "pages/github_shared/filter_tokens.h"
#include "ui/text_match.h"

namespace workspace::github_page {
namespace {

using Dialog = GithubPullRequestTabDialog;
using DialogContext = gui::Context<GithubPullRequestTabDialog>;
using Field = Dialog::Field;
using Status = api::GithubPullRequestReviewStatus;

// The two prefixes start element ids. With chip_prefix "github-tab-label" the input gets
// "github-tab-label-input" and the chip button for "bug" gets "github-tab-label-remove-bug".
struct FieldInfo {
    std::string_view label;
    std::string_view placeholder;
    std::string_view chip_prefix;
    // Ends in a dash, unlike chip_prefix, because the suggested text is appended to it directly.
    std::string_view suggestion_prefix;
};
// Indexed by Dialog::Field, so the rows must stay in the enum's order. Field::Assignees has the
// value 3 and takes the fourth row here. The row count also decides how many FieldStates create
// builds and how many fields render draws.
constexpr std::array<FieldInfo, 5> kFields = { {
    { "Repositories", "Add repositories...", "github-tab-repo", "github-tab-repo-suggestion-" },
    { "Labels", "Add labels...", "github-tab-label", "github-tab-label-suggestion-" },
    { "Authors", "Add authors...", "github-tab-author", "github-tab-author-suggestion-" },
    { "Assignees", "Add assignees...", "github-tab-assignee", "github-tab-assignee-suggestion-" },
    { "Requested Reviewers", "Add requested reviewers...", "github-tab-reviewer", "github-tab-reviewer-suggestion-" },
} };

// The label is the select's value, so this table is read in both directions and the labels must
// stay distinct. The first row must remain Status::Any, because review_label falls back to it.
constexpr std::array<std::pair<Status, std::string_view>, 5> kReviewItems = { {
    { Status::Any, "Any review state" },
    { Status::Required, "Review required" },
    { Status::Approved, "Approved" },
    { Status::ChangesRequested, "Changes requested" },
    { Status::None, "No review" },
} };

// Maps a status to the text that selects it in the review select. A status with no row gives the
// "Any review state" text, so the select still gets one of its items.
std::string_view review_label(Status status)
{
    for (const auto& [s, label] : kReviewItems)
        if (s == status)
            return label;
    return kReviewItems[0].second;
}

// Reverse of review_label, by exact text: "Approved" gives Status::Approved. No selection or an
// unknown text gives Status::Any, which matches the fallback in the other direction.
Status review_status(const std::optional<std::string>& text)
{
    for (const auto& [s, label] : kReviewItems)
        if (text && *text == label)
            return s;
    return Status::Any;
}

gui::AnyElement section_label(std::string text, const kit::Theme& theme)
{
    return gui::div()
        .text_size(gui::rems(0.8125f))
        .font_weight(gui::FontWeight::Medium)
        .text_color(theme.colors.foreground)
        .child(std::move(text));
}

// Derives the id from the wall clock in milliseconds, so 1700000000000 gives
// "github-home-tab-1700000000000". Two calls within the same millisecond return the same id.
std::string new_tab_id()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before the epoch gives a negative count, which is clamped to 0 to keep a minus
    // sign out of the id.
    return "github-home-tab-" + std::to_string(millis < 0 ? 0 : millis);
}

} // namespace

// Returns the labels in table order. create feeds them to the select, and review_status later
// matches the selected text against the same table.
std::vector<std::string> pull_request_review_status_select_items()
{
    std::vector<std::string> items;
    for (const auto& [status, label] : kReviewItems)
        items.emplace_back(label);
    return items;
}

// Only stores its arguments. The fields vector must hold one entry for each Field in enum order,
// because field() indexes it without a range check. Subscriptions and preloading are left to
// create, which has the dialog's context.
GithubPullRequestTabDialog::GithubPullRequestTabDialog(api::ApiClient api, SavePullRequestTab on_save,
    gui::WindowId window, std::vector<api::GithubUserRepository> repositories, gui::Entity<kit::InputState> name,
    gui::Entity<kit::SelectState> review, std::vector<FieldState> fields)
    : api_client_(std::move(api))
    , on_save_(std::move(on_save))
    , window_(window)
    , user_repositories_(std::move(repositories))
    , name_input_(std::move(name))
    , review_select_(std::move(review))
    , fields_(std::move(fields))
{
}

// Makes the child inputs and the select, then wires and fills the dialog inside its entity
// builder. Without an edited list the tokens stay empty, drafts stay included and the review state
// is Any.
gui::Entity<GithubPullRequestTabDialog> GithubPullRequestTabDialog::create(api::ApiClient api,
    SavePullRequestTab on_save, std::optional<api::GithubHomePullRequestTab> editing,
    std::vector<api::GithubUserRepository> user_repositories, gui::Window& window, gui::App& app)
{
    auto review = app.new_entity(kit::SelectState(kit::select_items(pull_request_review_status_select_items())));
    auto input = [&](std::string_view placeholder) {
        auto state = kit::InputState::create(window, app);
        state.update(app, [&](kit::InputState& s, auto& icx) { s.set_placeholder(std::string(placeholder), icx); });
        return state;
    };
    auto name = input("List name");
    std::vector<FieldState> fields;
    // Walking kFields gives fields the enum's order, which Field(i) and field() depend on.
    for (const auto& info : kFields)
        fields.push_back({ {}, input(info.placeholder) });

    // The builder captures the locals by reference and moves api, on_save, the repositories and
    // fields out of them, so it can run only once and only while create is still on the stack.
    return app.new_entity<Dialog>([&](DialogContext& cx) {
        Dialog dialog(std::move(api), std::move(on_save), window.id(), std::move(user_repositories), name, review,
            std::move(fields));
        // Goes through dialog.fields_ because the local vector has already been moved from.
        for (std::size_t i = 0; i < dialog.fields_.size(); ++i) {
            // The Enter handler copies this value. A reference to the loop index would dangle by
            // the time an event arrives.
            const Field f = Field(i);
            // The subscriptions are stored in the dialog itself, which ties their lifetime to it.
            dialog.subscriptions_.push_back(cx.subscribe(dialog.fields_[i].input,
                [f](Dialog& d, const gui::Entity<kit::InputState>&, const kit::InputPressEnter&, DialogContext& cx) {
                    d.press_enter(f, cx);
                }));
            // Suggestions are computed during render from the typed text, so each edit has to ask
            // for a redraw.
            dialog.subscriptions_.push_back(cx.subscribe(dialog.fields_[i].input,
                [](Dialog&, const gui::Entity<kit::InputState>&, const kit::InputChanged&, DialogContext& cx) {
                    cx.notify();
                }));
        }
        // Enter in the name input only redraws; it doesn't submit the list.
        dialog.subscriptions_.push_back(cx.subscribe(
            name, [](Dialog&, const gui::Entity<kit::InputState>&, const kit::InputPressEnter&, DialogContext& cx) {
                cx.notify();
            }));
        dialog.subscriptions_.push_back(cx.subscribe(
            review, [](Dialog&, const gui::Entity<kit::SelectState>&, const kit::SelectConfirm&, DialogContext& cx) {
                cx.notify();
            }));
        Status status = Status::Any;
        if (editing) {
            // This id is what makes is_edit() true, and submit_action reuses it so that the saved
            // list keeps its identity.
            dialog.editing_tab_id_ = editing->id;
            const auto& filters = editing->filters;
            dialog.field(Field::Repos).tokens = filters.repos;
            dialog.field(Field::Labels).tokens = filters.labels;
            dialog.field(Field::Authors).tokens = filters.authors;
            dialog.field(Field::Assignees).tokens = filters.assignees;
            dialog.field(Field::Reviewers).tokens = filters.requested_reviewers;
            dialog.include_drafts = filters.include_drafts;
            status = filters.review_status;
            name.update(cx, [&](kit::InputState& s, auto& icx) { s.set_value(editing->name, icx); });
        }
        // Runs for a new list too, so the select starts on "Any review state" instead of having no
        // choice.
        review.update(
            cx, [&](kit::SelectState& s, auto& scx) { s.set_selected_value(std::string(review_label(status)), scx); });
        // The preload writes the tokens directly and bypasses after_tokens_changed, so the first
        // load for an edited list must be started here.
        if (!dialog.field(Field::Repos).tokens.empty())
            dialog.refresh_filter_options(cx);
        return dialog;
    });
}

const std::vector<std::string>& GithubPullRequestTabDialog::tokens(Field f) const
{
    return field(f).tokens;
}

const gui::Entity<kit::InputState>& GithubPullRequestTabDialog::input(Field f) const
{
    return field(f).input;
}

// Collects the candidate names for the field and lets the shared matcher narrow them by the typed
// text and the tokens already chosen. Labels and people come from filter_options_, so they offer
// nothing until a load has succeeded.
std::vector<std::string> GithubPullRequestTabDialog::suggestions(Field f, gui::App& app) const
{
    const std::string& typed = field(f).input.read(app).value();
    const auto& chosen = field(f).tokens;
    std::vector<std::string> names;
    switch (f) {
    // Uses the repositories given at creation, so this field has candidates before any repository
    // is chosen.
    case Field::Repos:
        for (const auto& repository : user_repositories_)
            names.push_back(repository.full_name);
        return github_shared::matching_name_suggestions(names, typed, chosen);
    case Field::Labels:
        for (const auto& label : filter_options_.labels)
            names.push_back(label.name);
        return github_shared::matching_name_suggestions(names, typed, chosen);
    case Field::Authors:
    case Field::Assignees:
    case Field::Reviewers: {
        // Reviewers are suggested from the assignee options.
        const auto& users = f == Field::Authors ? filter_options_.authors : filter_options_.assignees;
        for (const auto& user : github_shared::matching_user_filter_suggestions(users, typed, chosen))
            names.push_back(user.login);
        return names;
    }
    }
    // Reached only for a value outside the enum, and then returns an empty list.
    return names;
}

// Turns the typed text into a token. For repositories the current suggestions help choose it; for
// the other fields the text is passed on as typed, so a label or login that isn't suggested can
// still be entered.
void GithubPullRequestTabDialog::press_enter(Field f, DialogContext& cx)
{
    std::string typed = field(f).input.read(cx).value();
    std::string token
        = f == Field::Repos ? github_shared::repository_token_for_enter(typed, suggestions(f, cx)) : typed;
    add_token(f, token, cx);
}

// Shared end of Enter and of a click on a suggestion, so both clear the input and trigger the same
// follow-up.
void GithubPullRequestTabDialog::add_token(Field f, const std::string& text, DialogContext& cx)
{
    // When the token list refuses the text, the input keeps it and no reload starts.
    if (!github_shared::push_filter_token(field(f).tokens, text))
        return;
    field(f).input.update(cx, [](kit::InputState& s, auto& icx) { s.set_value("", icx); });
    after_tokens_changed(f, cx);
}

// The token is passed by reference while the list is being changed. The chip's handler holds its
// own copy, so the reference doesn't point into that list.
void GithubPullRequestTabDialog::remove_token(Field f, const std::string& token, DialogContext& cx)
{
    github_shared::remove_filter_token(field(f).tokens, token);
    after_tokens_changed(f, cx);
}

// Must follow each change to a token list. Only repositories decide which options are loaded, so
// changes to the other fields just redraw.
void GithubPullRequestTabDialog::after_tokens_changed(Field f, DialogContext& cx)
{
    if (f == Field::Repos)
        refresh_filter_options(cx);
    cx.notify();
}

// Starts a background load for the chosen repositories. The options already held stay in use until
// the new ones arrive, so suggestions don't vanish in between.
void GithubPullRequestTabDialog::refresh_filter_options(DialogContext& cx)
{
    const auto& repos = field(Field::Repos).tokens;
    if (repos.empty()) {
        filter_options_task_ = {};
        filter_options_ = {};
        // The abandoned load no longer gets to clear this flag, so it is reset here; otherwise the
        // spinner would keep turning with no repository chosen.
        loading_filter_options_ = false;
        cx.notify();
        return;
    }
    loading_filter_options_ = true;
    // Storing the task abandons the load before it, so only the latest one applies.
    filter_options_task_ = gui::spawn_blocking([api = api_client_, repos = repos] {
        return api.fetch_github_pull_request_filter_options(repos);
    }).then(cx.weak_entity(), [](Dialog& dialog, auto options, DialogContext& cx) {
        // Cleared before the result is looked at, so a failed load stops the spinner as well. The
        // previous options are kept in that case.
        dialog.loading_filter_options_ = false;
        if (options)
            dialog.filter_options_ = std::move(*options);
        cx.notify();
    });
    cx.notify();
}

// Checks the name, takes a snapshot of the form and schedules the save. An invalid name returns
// before submitting_ is set, so the user can correct it and submit again.
void GithubPullRequestTabDialog::submit_action(DialogContext& cx)
{
    // Guards against a second submit before the deferred save has run, which would call on_save_
    // twice.
    if (submitting_)
        return;
    // Trimming comes before the empty test, so a name made only of spaces is refused too.
    std::string name(ui::trim_unicode(name_input_.read(cx).value()));
    if (name.empty()) {
        error_ = "List name is required.";
        cx.notify();
        return;
    }
    api::GithubHomePullRequestTab tab;
    // An edited list keeps its id; a new one gets an id at submit time, not when the dialog opens.
    tab.id = editing_tab_id_.value_or(new_tab_id());
    tab.name = std::move(name);
    tab.filters.repos = field(Field::Repos).tokens;
    tab.filters.labels = field(Field::Labels).tokens;
    tab.filters.authors = field(Field::Authors).tokens;
    tab.filters.assignees = field(Field::Assignees).tokens;
    tab.filters.requested_reviewers = field(Field::Reviewers).tokens;
    tab.filters.review_status = review_status(review_select_.read(cx).selected_value());
    tab.filters.include_drafts = include_drafts;
    // Normalized before it is handed over, so on_save_ receives the normalized form and not the
    // raw field contents.
    tab = api::normalize_github_home_pull_request_tab(tab);
    error_.reset();
    submitting_ = true;
    // The empty task exists only to move the continuation out of this update. The tab is moved
    // into the continuation, so edits made in the meantime don't reach the saved list.
    submit_task_ = gui::spawn_foreground([] {}).then(
        cx.weak_entity(), [tab = std::move(tab)](Dialog& dialog, DialogContext& cx) mutable {
            // An empty std::function would throw when called, so a dialog without a callback just
            // closes.
            if (dialog.on_save_)
                dialog.on_save_(std::move(tab), dialog.editing_tab_id_, cx);
            dialog.submitting_ = false;
            cx.notify();
            // The window is looked up again by id because it may have closed since the submit.
            if (gui::Window* window = cx.app().window(dialog.window_))
                kit::close_dialog(*window, cx);
        });
    cx.notify();
}

// Draws one field from top to bottom: label, chosen chips, input and suggestions. It reads the
// state afresh on each render, so the handlers only need to change the state and notify.
gui::AnyElement GithubPullRequestTabDialog::render_token_field(Field f, DialogContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    const FieldInfo& info = kFields[std::size_t(f)];
    // Click handlers hold a weak reference, so an element that outlives the dialog neither keeps
    // it alive nor touches it after it is gone.
    auto weak = cx.weak_entity();
    auto column = gui::v_flex().w_full().gap(gui::rems(0.375f));
    auto label_row = gui::h_flex().gap(gui::rems(0.5f)).child(section_label(std::string(info.label), theme));
    // The load also brings people suggestions, but its progress is shown next to the Labels
    // heading only.
    if (f == Field::Labels && loading_filter_options_)
        label_row.child(kit::spinner().into_element());
    column.child(std::move(label_row));

    const auto& chosen = field(f).tokens;
    if (!chosen.empty()) {
        auto chips = gui::h_flex().flex_wrap().gap(gui::rems(0.375f));
        for (const auto& token : chosen)
            chips.child(gui::h_flex()
                            .gap(gui::rems(0.25f))
                            .pl(gui::rems(0.5f))
                            .pr(gui::rems(0.25f))
                            .p_y(gui::px(2))
                            .rounded(gui::px(theme.radius))
                            .bg(theme.colors.secondary)
                            .text_size(gui::rems(0.75f))
                            .child(token)
                            .child(kit::button(std::string(info.chip_prefix) + "-remove-" + token)
                                       .icon("icons/x.svg")
                                       .ghost()
                                       .xsmall()
                                       .on_click([weak, f, token](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                           (void)weak.update(app,
                                               [&](Dialog& d, DialogContext& cx) { d.remove_token(f, token, cx); });
                                       })));
        column.child(std::move(chips));
    }
    // Labels are loaded per repository, so their input is disabled until one is chosen. Chips
    // already present stay removable, since their buttons don't look at this flag.
    bool disabled = f == Field::Labels && field(Field::Repos).tokens.empty();
    column.child(kit::text_input(field(f).input).id(std::string(info.chip_prefix) + "-input").disabled(disabled));
    if (disabled)
        column.child(gui::div()
                         .id("github-tab-label-hint")
                         .text_size(gui::rems(0.75f))
                         .text_color(theme.colors.muted_foreground)
                         .child("Select at least one repository to load labels."));
    auto offered = suggestions(f, cx);
    if (!offered.empty()) {
        auto row = gui::h_flex().flex_wrap().gap(gui::rems(0.25f));
        // Each handler captures its own copy of the text, because the offered list ends with this
        // render.
        for (auto& text : offered)
            row.child(kit::button(std::string(info.suggestion_prefix) + text)
                          .label(text)
                          .outline()
                          .xsmall()
                          .on_click([weak, f, text](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                              (void)weak.update(app, [&](Dialog& d, DialogContext& cx) { d.add_token(f, text, cx); });
                          }));
        column.child(std::move(row));
    }
    return column;
}

// Stacks a fixed header and footer around a scrolling body, with the height capped at that of the
// parent.
gui::AnyElement GithubPullRequestTabDialog::render(gui::Window&, DialogContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    // A flex child won't shrink below its content by default. The zero minimum height lets the
    // body shrink and scroll instead of pushing the footer out.
    auto body = gui::v_flex()
                    .id("github-home-pull-request-tab-dialog-body")
                    .flex_1()
                    .min_h(gui::px(0))
                    .overflow_y_scroll()
                    .p_x(gui::rems(1.25f))
                    .p_y(gui::rems(1))
                    .gap(gui::rems(1));
    body.child(gui::v_flex()
                   .gap(gui::rems(0.375f))
                   .child(section_label("Name", theme))
                   .child(kit::text_input(name_input_).id("github-tab-name-input")));
    // Field(i) is valid because kFields and the enum have the same five entries in the same order.
    for (std::size_t i = 0; i < kFields.size(); ++i)
        body.child(render_token_field(Field(i), cx));
    body.child(gui::v_flex()
                   .gap(gui::rems(0.375f))
                   .child(section_label("Review", theme))
                   .child(kit::select(review_select_).id("github-tab-review").w(gui::relative(1))));
    body.child(kit::checkbox("github-tab-include-drafts")
                   .label("Include draft pull requests")
                   .checked(include_drafts)
                   .on_click([weak](bool checked, gui::Window&, gui::App& app) {
                       (void)weak.update(app, [&](Dialog& d, DialogContext& cx) {
                           // The checkbox has no state entity of its own; this member is the state
                           // that render shows and submit_action saves.
                           d.include_drafts = checked;
                           cx.notify();
                       });
                   }));
    // Set when a submit finds no name, and shown until a later submit passes the check.
    if (error_)
        body.child(gui::div()
                       .id("github-tab-error")
                       .text_size(gui::rems(0.875f))
                       .text_color(theme.colors.danger)
                       .child(*error_));

    auto header = gui::v_flex()
                      .p_x(gui::rems(1.25f))
                      .pt(gui::rems(1.25f))
                      .pb(gui::rems(0.75f))
                      .gap(gui::rems(0.25f))
                      .border_b()
                      .border_color(theme.colors.border)
                      .child(gui::div()
                                 .id("github-tab-dialog-title")
                                 .text_size(gui::rems(1.0625f))
                                 .font_weight(gui::FontWeight::Semibold)
                                 .child(is_edit() ? "Edit Pull Request List" : "Create Pull Request List"))
                      .child(gui::div()
                                 .text_size(gui::rems(0.8125f))
                                 .text_color(theme.colors.muted_foreground)
                                 .child("Save a pull request list with reusable GitHub filters."));
    // Both buttons are disabled while a save is pending, so the dialog can't be cancelled between
    // the submit and the callback.
    auto footer = gui::h_flex()
                      .justify_end()
                      .gap(gui::rems(0.5f))
                      .p_x(gui::rems(1.25f))
                      .p_y(gui::rems(0.75f))
                      .border_t()
                      .border_color(theme.colors.border)
                      .child(kit::button("github-tab-cancel")
                                 .label("Cancel")
                                 .outline()
                                 .disabled(submitting_)
                                 .on_click([](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                                     kit::close_dialog(window, app);
                                 }))
                      .child(kit::button("github-tab-submit")
                                 .label(is_edit() ? "Save changes" : "Create list")
                                 .primary()
                                 .disabled(submitting_)
                                 .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                     (void)weak.update(app, [](Dialog& d, DialogContext& cx) { d.submit_action(cx); });
                                 }));
    return gui::v_flex()
        .id("github-home-pull-request-tab-dialog")
        .w_full()
        .max_h(gui::relative(1))
        .child(std::move(header))
        .child(std::move(body))
        .child(std::move(footer));
}

} // namespace workspace::github_page
