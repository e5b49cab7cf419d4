/*
 * Lets the user create a pull request from a fixed branch through a modal form. Opening it starts
 * a background load of the default branch and the template paths, whose result fills the fields;
 * choosing a template starts another load that replaces the description, and submitting sends the
 * fields to the backend. The dialog makes its backend calls on the blocking pool with copied
 * inputs and takes the answers through a weak handle, so its state is not touched from the pool.
 * The loading and submitting flags gate these steps and drive the spinners and disabled controls.
 */
#include "pages/github_shared/create_pull_request_dialog.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/root.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "kit/toggle.h"
#include "workspace/core/unicode_text.h"
#include "workspace/navigation/page_handles.h"

#include <algorithm>

namespace workspace::github_shared {
namespace {

using gui::px;
using gui::rems;

// The order of these two tables is the order in which templates are offered, single files before
// folders. Paths are compared exactly, including upper and lower case.
constexpr std::string_view kSingleTemplates[]
    = { ".github/pull_request_template.md", "pull_request_template.md", "docs/pull_request_template.md" };
constexpr std::string_view kTemplateFolders[]
    = { ".github/PULL_REQUEST_TEMPLATE/", "PULL_REQUEST_TEMPLATE/", "docs/PULL_REQUEST_TEMPLATE/" };

std::string trimmed(std::string_view text)
{
    return std::string(trim_unicode_whitespace(text));
}

gui::AnyElement field_label(std::string text, bool spinning)
{
    auto row
        = gui::h_flex().items_center().gap(rems(0.375f)).text_size(rems(0.875f)).font_weight(gui::FontWeight::Medium);
    row.child(std::move(text));
    if (spinning)
        row.child(kit::spinner().small());
    return row;
}

gui::AnyElement field(gui::AnyElement label, gui::AnyElement input)
{
    return gui::v_flex().w_full().gap(rems(0.375f)).child(std::move(label)).child(std::move(input));
}

} // namespace

// Gives the template paths found in a repository tree, in table order and without duplicates. The
// result depends on the order of `entries` nowhere, because single files follow their table and
// folder contents are sorted.
std::vector<std::string> resolve_pull_request_template_paths(const std::vector<api::GithubRepositoryTreeEntry>& entries)
{
    std::vector<std::string> blobs;
    for (const auto& entry : entries)
        if (entry.type == "blob")
            blobs.push_back(entry.path);
    std::vector<std::string> paths;
    for (std::string_view single : kSingleTemplates)
        if (std::ranges::find(blobs, single) != blobs.end())
            paths.emplace_back(single);
    for (std::string_view folder : kTemplateFolders) {
        std::vector<std::string> inside;
        // Takes only files directly inside the folder. `.github/PULL_REQUEST_TEMPLATE/bug.md` has
        // no slash after the prefix and is kept, while `.github/PULL_REQUEST_TEMPLATE/old/bug.md`
        // has one and is skipped.
        for (const auto& path : blobs)
            if (path.size() > folder.size() && path.starts_with(folder)
                && path.find('/', folder.size()) == std::string::npos)
                inside.push_back(path);
        std::ranges::sort(inside);
        // A path that the tree lists twice would be in `inside` twice, so each is checked against
        // the result before it is added.
        for (auto& path : inside)
            if (std::ranges::find(paths, path) == paths.end())
                paths.push_back(std::move(path));
    }
    return paths;
}

// Makes up to three blocking requests, each depending on the one before, and returns what it has
// as soon as one gives nothing usable. A failed tree request therefore still delivers the default
// branch, and a failed details request delivers an empty result. Callers see no error, only
// missing values.
PullRequestTemplateLoadResult load_pull_request_defaults(
    const api::ApiClient& client, const GithubBranchContext& context)
{
    PullRequestTemplateLoadResult result;
    auto details = client.fetch_github_repository_details(context.owner, context.repository);
    if (!details)
        return result;
    // A default branch made of whitespace counts as none, as it could serve neither as the base
    // nor for reading the tree.
    std::string base = trimmed(details->default_branch);
    if (base.empty())
        return result;
    result.default_branch = base;
    auto tree = client.fetch_github_repository_tree(context.owner, context.repository, base);
    if (!tree)
        return result;
    result.paths = resolve_pull_request_template_paths(tree->tree);
    // Text is fetched ahead only when there is a single template and so nothing to choose. With
    // two or more paths the user picks one in the dialog, and that file is loaded then.
    if (result.paths.size() == 1) {
        auto text = client.fetch_github_file_content(context.owner, context.repository, result.paths[0], base);
        if (text && *text)
            result.template_text = std::move(**text);
    }
    return result;
}

CreatePullRequestDialog::CreatePullRequestDialog(Parts parts)
    : api_client_(std::move(parts.client))
    , context_(std::move(parts.context))
    , on_created_(std::move(parts.on_created))
    , window_(parts.window)
    , title_input_(std::move(parts.title))
    , base_input_(std::move(parts.base))
    , description_input_(std::move(parts.description))
    , template_select_(std::move(parts.templates))
{
}

// Builds the input and select entities first, because the dialog takes them ready-made, then
// subscribes to the select and starts loading the defaults. The load begins here, before the
// dialog is shown.
gui::Entity<CreatePullRequestDialog> CreatePullRequestDialog::create(api::ApiClient client, GithubBranchContext context,
    PullRequestCreated on_created, gui::Window& window, gui::App& app)
{
    auto templates = app.new_entity(kit::SelectState());
    templates.update(app,
        [](kit::SelectState& select, auto& cx) { select.set_placeholder("Select a pull request template...", cx); });
    auto input = [&](std::string placeholder, int min_rows, int max_rows) {
        auto state = kit::InputState::create(window, app);
        state.update(app, [&](kit::InputState& input, auto& cx) {
            // Row limits matter only to inputs that may grow: the title and base pass 1 and 1 and
            // skip this, while the description grows from 4 to 10 rows.
            if (max_rows > 1)
                input.auto_grow(min_rows, max_rows);
            input.set_placeholder(std::move(placeholder), cx);
        });
        return state;
    };
    auto title = input("Pull request title", 1, 1);
    auto base = input("Base branch", 1, 1);
    auto description = input("Add an optional description...", 4, 10);

    return app.new_entity<CreatePullRequestDialog>([&](gui::Context<CreatePullRequestDialog>& cx) {
        CreatePullRequestDialog dialog(Parts { std::move(client), std::move(context), std::move(on_created),
            window.id(), title, base, description, templates });
        dialog.subscriptions_.push_back(cx.subscribe(templates,
            [](CreatePullRequestDialog& dialog, const gui::Entity<kit::SelectState>&, const kit::SelectConfirm& event,
                gui::Context<CreatePullRequestDialog>& cx) {
                if (event.value)
                    dialog.load_pull_request_template(*event.value, cx);
            }));
        // The client and context are copied from the dialog's members, since the parameters of the
        // same meaning were moved into `Parts` above.
        dialog.defaults_task_ = gui::spawn_blocking([client = dialog.api_client_, context = dialog.context_] {
            return load_pull_request_defaults(client, context);
        }).then(cx.weak_entity(), [](CreatePullRequestDialog& dialog, auto defaults, auto& cx) {
            dialog.apply_defaults(std::move(defaults), cx);
        });
        return dialog;
    });
}

// Also runs when loading failed, with the missing values left empty: the spinner stops, the fields
// stay as they are, and a count of 0 keeps the template select hidden.
void CreatePullRequestDialog::apply_defaults(
    PullRequestTemplateLoadResult defaults, gui::Context<CreatePullRequestDialog>& cx)
{
    loading_defaults_ = false;
    loading_template_ = false;
    // The count has to be taken before the paths are moved into the select below.
    template_count_ = defaults.paths.size();
    // Text the user typed meanwhile stays.
    if (defaults.default_branch && trimmed(base_input_.read(cx).value()).empty())
        base_input_.update(
            cx, [&](kit::InputState& input, auto& icx) { input.set_value(*defaults.default_branch, icx); });
    template_select_.update(cx, [&](kit::SelectState& select, auto& scx) {
        select.set_items(kit::select_items(std::move(defaults.paths)), scx);
        // No template starts out selected, so the placeholder shows until the user makes a choice.
        select.set_selected_value(std::nullopt, scx);
    });
    if (defaults.template_text)
        description_input_.update(
            cx, [&](kit::InputState& input, auto& icx) { input.set_value(std::move(*defaults.template_text), icx); });
    cx.notify();
}

void CreatePullRequestDialog::load_pull_request_template(std::string path, gui::Context<CreatePullRequestDialog>& cx)
{
    // This check, not the look of the select, is what keeps a choice from starting a second fetch
    // during a running one or changing the description during a submission.
    if (loading_template_ || submitting_)
        return;
    // The template is read from the branch now in the base field, which the user may have changed
    // from the default branch whose tree supplied the paths. With a blank field there is no ref to
    // read from, so nothing is requested.
    std::string base = trimmed(base_input_.read(cx).value());
    if (base.empty())
        return;
    loading_template_ = true;
    template_task_ = gui::spawn_blocking(
        [client = api_client_, context = context_, path = std::move(path), base = std::move(base)] {
            return client.fetch_github_file_content(context.owner, context.repository, path, base);
        }).then(cx.weak_entity(), [](CreatePullRequestDialog& dialog, auto text, auto& cx) {
        // Cleared before looking at the answer, so that a failed fetch also unlocks the
        // description and allows another choice.
        dialog.loading_template_ = false;
        // The chosen template replaces whatever was typed; a failure changes nothing.
        if (text && *text)
            dialog.description_input_.update(
                cx, [&](kit::InputState& input, auto& icx) { input.set_value(std::move(**text), icx); });
        cx.notify();
    });
    cx.notify();
}

void CreatePullRequestDialog::set_draft(bool draft, gui::Context<CreatePullRequestDialog>& cx)
{
    draft_ = draft;
    cx.notify();
}

void CreatePullRequestDialog::submit_action(gui::Context<CreatePullRequestDialog>& cx)
{
    // Keeps a second call from creating another pull request while the first is unanswered,
    // whatever the state of the button.
    if (submitting_)
        return;
    // The title and base are sent without surrounding whitespace, so a field of spaces counts as
    // empty below. The body is sent exactly as typed and may be empty.
    std::string title = trimmed(title_input_.read(cx).value());
    std::string base = trimmed(base_input_.read(cx).value());
    std::string body = description_input_.read(cx).value();
    // One message is shown at a time, and the title comes first: with both fields blank the user
    // reads only about the title. Nothing has been sent yet, and `submitting_` is still unset, so
    // the form remains usable.
    if (title.empty() || base.empty()) {
        error_message_ = title.empty() ? "Pull request title is required." : "Base branch is required.";
        cx.notify();
        return;
    }
    error_message_.reset();
    submitting_ = true;
    // The values are captured at this moment, including the draft flag, so edits made while the
    // request runs do not affect it.
    submit_task_ = gui::spawn_blocking([client = api_client_, context = context_, title = std::move(title),
                                           base = std::move(base), body = std::move(body), draft = draft_] {
        return client.create_pull_request(
            context.owner, context.repository, context.branch, title, base, std::string_view(body), draft);
    }).then(cx.weak_entity(), [](CreatePullRequestDialog& dialog, auto created, auto& cx) {
        dialog.apply_created(std::move(created), cx);
    });
    cx.notify();
}

// Ends a submission. The flag is cleared first on either outcome, which enables the buttons again
// after a failure. Success then runs in a fixed order: the creator's callback, closing the dialog,
// showing the new pull request.
void CreatePullRequestDialog::apply_created(
    api::ApiResult<api::GithubPullRequest> created, gui::Context<CreatePullRequestDialog>& cx)
{
    submitting_ = false;
    cx.notify();
    gui::App& app = cx;
    // The window is looked up by its id because it may have been closed while the request ran;
    // without one there is nowhere to show a notification or a page.
    gui::Window* window = app.window(window_);
    if (!window)
        return;
    if (!created) {
        // Everything typed stays, so the user can correct it and try again.
        kit::Notification notification;
        notification.type = kit::NotificationType::Error;
        notification.title = "Create pull request failed";
        notification.message = created.error().to_string();
        kit::push_notification(*window, app, std::move(notification));
        return;
    }
    // Kept in a local so that the navigation below does not depend on the dialog's state after the
    // callback and the close. The page is addressed by the repository named in the answer, not by
    // `context_`.
    const api::GithubPullRequest pull_request = std::move(*created);
    if (on_created_)
        on_created_(context_, pull_request, *window, app);
    kit::close_dialog(*window, app);
    GithubPrDetailsPageHandle::show_with_back_target_and_open_target(app, pull_request.repository.owner,
        pull_request.repository.repo, pull_request.number, std::nullopt, GithubPrOpenTarget {});
}

gui::AnyElement CreatePullRequestDialog::render(gui::Window&, gui::Context<CreatePullRequestDialog>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // The handlers capture a weak handle, so the elements built here do not keep the dialog alive
    // by themselves.
    auto weak = cx.weak_entity();
    auto on_dialog = [weak](std::function<void(CreatePullRequestDialog&, gui::Context<CreatePullRequestDialog>&)> f) {
        return [weak, f](const gui::ClickEvent&, gui::Window&, gui::App& app) { (void)weak.update(app, f); };
    };

    auto form = gui::v_flex().id("git-create-pull-request-dialog").w_full().gap(rems(1));
    form.child(gui::div()
                   .text_size(rems(0.875f))
                   .text_color(theme.colors.muted_foreground)
                   .child("Create a pull request from " + context_.owner + ":" + context_.branch + " in "
                       + context_.owner + "/" + context_.repository + "."));
    form.child(field(field_label("Title", false), kit::text_input(title_input_).id("create-pull-request-title")));
    form.child(field(
        field_label("Base Branch", loading_defaults_), kit::text_input(base_input_).id("create-pull-request-base")));
    // The select appears only when there is a real choice. A single template has its text fetched
    // with the defaults, and with none there is nothing to offer.
    if (template_count_ >= 2) {
        const bool blocked = loading_template_ || submitting_;
        form.child(field(field_label("Template", false),
            gui::div()
                .w_full()
                .opacity(blocked ? 0.5f : 1.f)
                .child(kit::select(template_select_).id("create-pull-request-template").w(gui::relative(1.f)))));
    }
    // Typing is blocked while a chosen template loads, because its text will replace the whole
    // field and anything entered meanwhile would be lost.
    form.child(field(field_label("Description", loading_template_),
        kit::text_input(description_input_).id("create-pull-request-description").disabled(loading_template_)));
    form.child(kit::checkbox("git-create-pull-request-draft")
                   .label("Create as draft")
                   .checked(draft_)
                   .on_click([weak](bool checked, gui::Window&, gui::App& app) {
                       (void)weak.update(
                           app, [&](CreatePullRequestDialog& dialog, auto& cx) { dialog.set_draft(checked, cx); });
                   }));
    if (error_message_)
        form.child(gui::div()
                       .id("create-pull-request-error")
                       .text_size(rems(0.875f))
                       .text_color(theme.colors.danger)
                       .child(*error_message_));
    form.child(gui::h_flex()
                   .w_full()
                   .justify_end()
                   .gap(rems(0.5f))
                   .child(kit::button("cancel-create-pull-request")
                              .label("Cancel")
                              .outline()
                              .disabled(submitting_)
                              .on_click([](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                                  // Closing discards the typed fields without asking. The button
                                  // is disabled during a submission, so it cannot be used to leave
                                  // while an answer is pending.
                                  kit::close_dialog(window, app);
                              }))
                   .child(kit::button("submit-create-pull-request")
                              .label("Create pull request")
                              .icon("icons/git-pull-request-arrow.svg")
                              .primary()
                              .disabled(submitting_)
                              .loading(submitting_)
                              .on_click(on_dialog(
                                  [](CreatePullRequestDialog& dialog, auto& cx) { dialog.submit_action(cx); }))));
    return form;
}

gui::Entity<CreatePullRequestDialog> open_create_pull_request_dialog(api::ApiClient client, GithubBranchContext context,
    PullRequestCreated on_created, gui::Window& window, gui::App& app)
{
    auto dialog
        = CreatePullRequestDialog::create(std::move(client), std::move(context), std::move(on_created), window, app);
    kit::Dialog layer;
    layer.title = "Create Pull Request";
    layer.width = px(600);
    // The layer's content holds a strong handle, which keeps the dialog alive as long as the layer
    // exists, even if the caller drops the returned entity.
    layer.content = [dialog](gui::Window&, gui::App&) -> gui::AnyElement { return gui::view(dialog); };
    kit::open_dialog(window, app, std::move(layer));
    // Focus waits for the next frame, since the layer has only just been opened and its title
    // input has not been rendered yet. The callback captures that input alone and does not need
    // the dialog.
    window.on_next_frame([title = dialog.read(app).title_input()](
                             gui::Window& window, gui::App& app) { title.read(app).focus(window); });
    return dialog;
}

} // namespace workspace::github_shared
