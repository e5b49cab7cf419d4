// The Overview's conversation composer and description editing. Each write keeps its own
// slot: a refresh or a details reload never drops its outcome, and an outcome for a pull
// request no longer shown only clears its busy flag.

#include "gfm_markdown_viewer/preview_segments.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/overview_style.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

api::GithubPullRequestIssueComment conversation_comment(const api::GithubIssueDetailsComment& created)
{
    api::GithubPullRequestIssueComment comment;
    comment.id = created.id;
    comment.created_at = created.created_at;
    comment.updated_at = created.updated_at;
    comment.body = created.body.value_or("");
    if (created.user)
        comment.user = api::GithubPullRequestIssueCommentUser { .login = created.user->login,
            .avatar_url = created.user->avatar_url };
    return comment;
}

} // namespace

// ---- the composer ----

gui::AnyElement GithubPrDetailsPage::render_overview_add_comment_section(gui::Window&, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const bool empty = trim_unicode_whitespace(inputs.comment_input.read(app).value()).empty();
    auto weak = cx.weak_entity();
    auto column = gui::v_flex()
                      .id("pr-overview-add-comment")
                      .gap(rems(0.5f))
                      .pl(px(52))
                      .child(kit::text_input(inputs.comment_input).id("pr-overview-comment-input"));
    if (forms.comment_error)
        column.child(gui::div()
                         .id("pr-overview-comment-error")
                         .text_size(rems(0.75f))
                         .text_color(OverviewColors::of(theme).danger)
                         .child(*forms.comment_error));
    column.child(gui::h_flex().justify_end().child(
        kit::button("pr-overview-issue-comment-save")
            .small()
            .primary()
            .label("Comment")
            .disabled(forms.overview_comment_busy() || empty)
            .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                (void)weak.update(
                    app, [&](Page& page, PageContext& cx) { page.submit_overview_issue_comment_create(cx); });
            })));
    return column;
}

void GithubPrDetailsPage::submit_overview_issue_comment_create(PageContext& cx)
{
    if (forms.overview_comment_busy())
        return;
    if (!record.details) {
        forms.comment_error = "No pull request selected";
        cx.notify();
        return;
    }
    const std::string text(trim_unicode_whitespace(inputs.comment_input.read(cx).value()));
    if (text.empty())
        return;
    const auto& details = *record.details;
    const CurrentPrContext target { details.repository.owner, details.repository.repo, details.number };
    forms.issue_comment_update_in_flight = true;
    forms.comment_error.reset();
    cx.notify();
    forms.issue_comment_write_task
        = gui::spawn_blocking([client = api_client_, target, text] {
              return client.create_issue_comment(target.owner, target.repo, target.number, text);
          })
              .then(cx.weak_entity(),
                  [target](Page& page, api::ApiResult<api::GithubIssueDetailsComment> result, PageContext& cx) {
                      page.forms.issue_comment_update_in_flight = false;
                      page.forms.issue_comment_write_task = {};
                      const bool same = page.current_pr == target;
                      if (!result) {
                          const std::string text = result.error().summary();
                          if (same)
                              page.forms.comment_error = text;
                          page.record_pr_error("github.pr.issue_comment.create", text);
                      } else if (same) {
                          auto comment = conversation_comment(*result);
                          auto& list = page.record.issue_comments;
                          auto found = std::ranges::find(list, comment.id, &api::GithubPullRequestIssueComment::id);
                          if (found != list.end())
                              *found = std::move(comment);
                          else
                              list.push_back(std::move(comment));
                          ++page.record.timeline_revision;
                          page.forms.comment_error.reset();
                          clear_text(page.inputs.comment_input, cx);
                      }
                      cx.notify();
                  });
}

// ---- description editing ----

void GithubPrDetailsPage::start_pr_description_edit(gui::Window& window, PageContext& cx)
{
    if (forms.overview_comment_busy() || !record.details)
        return;
    const std::string body = record.details->body.value_or("");
    if (!forms.description_input) {
        auto input = kit::InputState::create(window, cx);
        input.update(cx, [](kit::InputState& state, gui::Context<kit::InputState>& icx) {
            state.set_placeholder("Edit description...", icx);
            state.multi_line(6);
        });
        forms.description_input = std::move(input);
    }
    forms.description_input->update(
        cx, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value(body, icx); });
    window.on_next_frame([input = *forms.description_input](
                             gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    forms.description_editing = true;
    forms.description_base = body;
    forms.description_error.reset();
    cx.notify();
}

void GithubPrDetailsPage::cancel_pr_description_edit(PageContext& cx)
{
    if (forms.description_update_in_flight || !forms.description_editing)
        return;
    forms.description_editing = false;
    forms.description_base.reset();
    forms.description_error.reset();
    cx.notify();
}

void GithubPrDetailsPage::submit_pr_description_edit(PageContext& cx)
{
    if (!forms.description_editing || forms.overview_comment_busy())
        return;
    if (!record.details) {
        forms.description_error = "No pull request selected";
        cx.notify();
        return;
    }
    if (!forms.description_input)
        return;
    const std::string text(trim_unicode_whitespace(forms.description_input->read(cx).value()));
    if (text == trim_unicode_whitespace(forms.description_base.value_or(""))) {
        forms.description_editing = false;
        forms.description_base.reset();
        forms.description_error.reset();
        cx.notify();
        return;
    }
    const auto& details = *record.details;
    const CurrentPrContext target { details.repository.owner, details.repository.repo, details.number };
    forms.description_update_in_flight = true;
    forms.description_error.reset();
    cx.notify();
    forms.description_task
        = gui::spawn_blocking([client = api_client_, target, text] {
              return client.update_pull_request_description(target.owner, target.repo, target.number, text);
          })
              .then(cx.weak_entity(),
                  [target](
                      Page& page, api::ApiResult<api::GithubPullRequestDescriptionUpdate> result, PageContext& cx) {
                      page.forms.description_update_in_flight = false;
                      page.forms.description_task = {};
                      const bool same = page.current_pr == target;
                      if (!result) {
                          const std::string text = result.error().summary();
                          if (same)
                              page.forms.description_error = text;
                          page.record_pr_error("github.pr.description.update", text);
                          cx.notify();
                          return;
                      }
                      if (same && page.record.details) {
                          page.record.details->body = result->body;
                          page.record.details->updated_at = result->updated_at;
                          page.record.description_code_references = result->body
                              ? gfm_markdown_viewer::extract_github_blob_line_references(*result->body)
                              : std::vector<gfm_markdown_viewer::GithubBlobLineReference> {};
                          const auto references = page.record.description_code_references;
                          page.schedule_code_reference_fetches(references, cx);
                      }
                      if (same) {
                          page.forms.description_editing = false;
                          page.forms.description_base.reset();
                          page.forms.description_error.reset();
                      }
                      cx.notify();
                  });
}

gui::AnyElement GithubPrDetailsPage::render_description_editor(PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    if (!forms.description_input)
        return gui::div();
    const std::string number = std::to_string(record.details->number);
    const bool unchanged = trim_unicode_whitespace(forms.description_input->read(app).value())
        == trim_unicode_whitespace(forms.description_base.value_or(""));
    auto weak = cx.weak_entity();
    forms.description_input->update(app, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) {
        if (state.disabled() != forms.description_update_in_flight)
            state.set_disabled(forms.description_update_in_flight, icx);
    });
    auto column = gui::v_flex()
                      .id("pr-description-editor")
                      .gap(rems(0.5f))
                      .child(kit::text_input(*forms.description_input).id("pr-description-input"));
    if (forms.description_error)
        column.child(gui::div()
                         .text_size(rems(0.75f))
                         .text_color(OverviewColors::of(theme).danger)
                         .child(*forms.description_error));
    column.child(gui::h_flex()
                     .justify_end()
                     .gap(rems(0.5f))
                     .child(kit::button("pr-description-edit-cancel-" + number)
                                .small()
                                .label("Cancel")
                                .disabled(forms.description_update_in_flight)
                                .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                    (void)weak.update(
                                        app, [](Page& page, PageContext& cx) { page.cancel_pr_description_edit(cx); });
                                }))
                     .child(kit::button("pr-description-edit-save-" + number)
                                .small()
                                .primary()
                                .label("Save")
                                .loading(forms.description_update_in_flight)
                                .disabled(unchanged || forms.overview_comment_busy())
                                .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                    (void)weak.update(
                                        app, [](Page& page, PageContext& cx) { page.submit_pr_description_edit(cx); });
                                })));
    return column;
}

} // namespace workspace::github_pr_details_page
