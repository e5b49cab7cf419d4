// Review comments in the diff editor: what the editor is given for the selected file, the
// handlers through which it asks for writes, the writes themselves, and revealing a comment
// that a link names. Every write keeps a slot of its own, so a refresh, a load or another
// write never swallows its outcome; an outcome for a pull request no longer shown is not
// applied, but its failure still reaches the editor box that asked.

#include <chrono>

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/review_comment_rules.h"
#include "pages/github_shared/asset_url.h"
#include "ui/confirm_dialog.h"

namespace workspace::github_pr_details_page {
namespace {

using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;
using EditorEntity = gui::WeakEntity<editor::Editor>;

// Reasons for turning a write down before it reaches the backend; `refuse_review_comment_write`
// stores them as the tab's write error and hands them to the editor.
constexpr std::string_view kCommitFilterRefusal = "Review comments are disabled for commit-level diffs";
constexpr std::string_view kNoDetailsRefusal = "No pull request selected";
constexpr std::string_view kNoFileRefusal = "No selected file";
constexpr std::string_view kBusyRefusal = "This comment is still being saved";

// The editor counts lines from 0 and the backend from 1, so 11 becomes 12. This undoes the `line`
// - 1 of the display anchor; the largest value stays as it is instead of wrapping to 0.
std::uint64_t plus_one(std::uint64_t line)
{
    return line == UINT64_MAX ? line : line + 1;
}

// The reverse of the anchor's rule, which reads exactly "LEFT" as the old side.
std::string side_text(bool new_side)
{
    return new_side ? "RIGHT" : "LEFT";
}

// Write outcomes and deferred refusals reach the editor through here. They hold it weakly, so a
// write still running does not keep the editor alive, and the result of the update is ignored.
void update_editor(const EditorEntity& weak, gui::App& app, const std::function<void(editor::Editor&)>& f)
{
    (void)weak.update(app, [&](editor::Editor& editor, gui::Context<editor::Editor>&) { f(editor); });
}

} // namespace

// ---- handlers and the sync ----

void ChangesTab::install_diff_editor_review_comment_handlers(Page& page, PageContext& cx)
{
    // The handlers are stored in the editor, which the page's tab holds; a strong handle to the
    // page here would make the two keep each other alive.
    auto weak = cx.weak_entity();
    auto resolver = github_shared::make_asset_url_resolver(page.api_client());
    diff_editor_.update(cx, [&](editor::Editor& editor, gui::Context<editor::Editor>&) {
        editor.set_review_comment_edit_handler(
            std::make_shared<const std::function<void(uint64_t, const git::SharedText&, gui::Window&, gui::App&)>>(
                [weak](uint64_t id, const git::SharedText& body, gui::Window&, gui::App& app) {
                    (void)weak.update(app, [&](Page& page, PageContext& cx) {
                        page.changes_tab().submit_review_comment_edit(page, id, body.str(), cx);
                    });
                }));
        editor.set_review_comment_create_handler(std::make_shared<
            const std::function<void(const editor::ReviewCommentCreateRequest&, gui::Window&, gui::App&)>>(
            [weak](const editor::ReviewCommentCreateRequest& request, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    page.changes_tab().submit_review_comment_create(page, request, cx);
                });
            }));
        editor.set_review_comment_delete_handler(
            std::make_shared<const std::function<void(uint64_t, gui::Window&, gui::App&)>>(
                [weak](uint64_t id, gui::Window& window, gui::App& app) {
                    (void)weak.update(app, [&](Page& page, PageContext& cx) {
                        page.changes_tab().confirm_review_comment_delete(page, id, window, cx);
                    });
                }));
        editor.set_review_comment_link_handler(std::make_shared<const gfm_markdown_viewer::LinkCallback>(
            [weak](const std::string& url, gui::Window& window, gui::App& app) {
                // Stays false when the page is gone and the update does not run, so the link is
                // then reported as not handled.
                bool handled = false;
                (void)weak.update(
                    app, [&](Page& page, PageContext& cx) { handled = page.handle_gfm_link(url, window, cx); });
                return handled;
            }));
        editor.set_review_comment_asset_url_resolver(std::move(resolver));
    });
}

void ChangesTab::remove_diff_editor_review_comment_handlers(PageContext& cx)
{
    // The data goes along with the handlers: without the number, the editable ids and the
    // comments, nothing of the earlier diff's comments stays in the editor.
    diff_editor_.update(cx, [](editor::Editor& editor, gui::Context<editor::Editor>&) {
        editor.set_review_comment_edit_handler(nullptr);
        editor.set_review_comment_delete_handler(nullptr);
        editor.set_review_comment_create_handler(nullptr);
        editor.set_review_comment_asset_url_resolver(std::nullopt);
        editor.set_review_comment_pr_number(std::nullopt);
        editor.set_editable_review_comment_ids({});
        editor.set_review_comments({});
        editor.set_review_comment_code_reference_previews({});
    });
}

// Brings the editor in line with the record: handlers, rows, editable ids and code previews, then
// a waiting comment link. It reads everything afresh from the record and the selection, so whoever
// changes the review comments changes the record first and calls this after.
void ChangesTab::sync_review_comments(Page& page, PageContext& cx)
{
    // Neither one commit's changes nor an unchanged file of the clone take comments.
    const bool allowed = !page.record().commit_filter && !(state_.selected_local_project_file && !state_.selected_file);
    // Handlers are touched only when the answer changes. The flag starts as true, so a first sync
    // that allows comments installs nothing and relies on the handlers having been installed
    // already.
    if (allowed != state_.review_comment_handlers_installed) {
        state_.review_comment_handlers_installed = allowed;
        if (allowed)
            install_diff_editor_review_comment_handlers(page, cx);
        else
            remove_diff_editor_review_comment_handlers(cx);
    }
    // Runs on every sync that allows no comments, not just on the change. The pending link is
    // dropped too, so it does not spring open later when the whole diff is shown again.
    if (!allowed) {
        reference_urls_.clear();
        state_.visible_review_comment_ids.clear();
        state_.active_review_comment_id.reset();
        state_.pending_review_comment_link.reset();
        diff_editor_.update(cx, [](editor::Editor& editor, gui::Context<editor::Editor>&) {
            editor.set_review_comment_pr_number(std::nullopt);
            editor.set_editable_review_comment_ids({});
            editor.set_review_comments({});
            editor.set_review_comment_code_reference_previews({});
        });
        return;
    }

    std::vector<editor::projection::ReviewComment> rows;
    if (state_.selected_file)
        rows = review_comment_rows(
            page.record().review_comments, state_.selected_file->path, std::chrono::system_clock::now());
    // The ids are collected here because `rows` is moved into the editor further down. An active
    // comment that is no longer among them, for example after another file was selected, stops
    // being active.
    state_.visible_review_comment_ids.clear();
    state_.visible_review_comment_ids.reserve(rows.size());
    for (const auto& row : rows)
        state_.visible_review_comment_ids.push_back(row.id);
    if (state_.active_review_comment_id
        && std::ranges::find(state_.visible_review_comment_ids, *state_.active_review_comment_id)
            == state_.visible_review_comment_ids.end())
        state_.active_review_comment_id.reset();

    std::vector<gfm_markdown_viewer::GithubBlobLineReference> missing;
    editor::ReviewCommentCodeReferencePreviews previews;
    // Rebuilt from the current rows on each pass, so it names exactly the links these comments
    // hold, whether or not their previews are cached.
    reference_urls_.clear();
    for (const auto& row : rows) {
        auto references = gfm_markdown_viewer::extract_github_blob_line_references(row.body.view());
        std::vector<editor::ReviewCommentCodeReferencePreview> list;
        for (auto& reference : references) {
            reference_urls_.insert(reference.url);
            // There are three cases: a cached preview is shown, a cached entry without a preview
            // is skipped and not asked for again, and a link without an entry is scheduled below.
            if (const auto* cached = page.code_links().find(reference.url)) {
                if (*cached)
                    list.push_back(**cached);
            } else {
                missing.push_back(std::move(reference));
            }
        }
        if (!list.empty())
            previews.insert_or_assign(row.id, std::move(list));
    }

    const std::optional<std::uint64_t> number
        = page.record().details ? std::optional(page.record().details->number) : std::optional<std::uint64_t>();
    // Worked out from all loaded comments, not only this file's rows. Without a login the list is
    // empty, so no comment is offered as editable.
    const auto editable = editable_review_comment_ids(page.record().review_comments, Page::current_github_login(cx));
    diff_editor_.update(cx, [&](editor::Editor& editor, gui::Context<editor::Editor>&) {
        editor.set_review_comment_pr_number(number);
        editor.set_editable_review_comment_ids(editable);
        editor.set_review_comments(std::move(rows));
        editor.set_review_comment_code_reference_previews(std::move(previews));
    });
    if (!missing.empty())
        page.code_links().schedule(page, missing, cx); // skips those in flight
    // Has to come after the editor received its rows, since revealing a comment looks for it
    // there.
    resolve_pending_review_comment_link(page, cx);
}

// ---- links to a comment ----

bool ChangesTab::handle_review_comment_link_target(
    Page& page, std::uint64_t number, std::uint64_t comment_id, PageContext& cx)
{
    if (!page.record().details || page.record().details->number != number)
        return false;
    // The link is stored before the attempt, because resolving may select another file and come
    // back here through the sync, which finds its target only in this field.
    state_.pending_review_comment_link = comment_id;
    resolve_pending_review_comment_link(page, cx);
    cx.notify();
    // No longer pending means it was revealed or dropped on the way; in both cases the link needs
    // nothing more from the caller.
    if (state_.pending_review_comment_link != comment_id)
        return true;
    // While something is still loading, the link stays pending and counts as handled, since a
    // later sync tries again. An empty file list is treated as not loaded yet. Once everything is
    // in, another wait would bring nothing, so the link is given up and false is returned.
    const bool file_contents_loading = state_.file_loading || !state_.file_content_fetches.empty();
    if (page.record().review_comments_loading || state_.files_loading || file_contents_loading
        || state_.changed_files.empty())
        return true;
    state_.pending_review_comment_link.reset();
    return false;
}

// Takes a pending link as far as the loaded data allows. Each early return leaves the link
// pending, so the call can be repeated after every sync: first the comment must be loaded, then
// its file found and selected, and only then can the editor reveal it.
void ChangesTab::resolve_pending_review_comment_link(Page& page, PageContext& cx)
{
    if (!state_.pending_review_comment_link)
        return;
    const std::uint64_t id = *state_.pending_review_comment_link;
    auto comment = std::ranges::find(page.record().review_comments, id, &api::GithubPullRequestReviewComment::id);
    if (comment == page.record().review_comments.end())
        return;
    // Also finds a renamed file by its old path, which is why the selection is compared with
    // `file->path` below and not with the comment's path; the latter might never match, and the
    // file would be selected over and over.
    auto file = file_for_review_comment_path(state_.changed_files, comment->path);
    if (!file)
        return;
    if (!state_.selected_file || state_.selected_file->path != file->path) {
        // Selecting the file syncs its comments, which brings this step back.
        set_selected_file(page, file, cx);
        sync_tree_selection(page, cx);
        return;
    }
    bool shown = false;
    diff_editor_.update(cx, [&](editor::Editor& editor, gui::Context<editor::Editor>&) {
        // An editor that has no line height yet reports 0 or less; 20 stands in so that the scroll
        // position can still be worked out.
        const float line_height = editor.metrics().line_height > 0 ? editor.metrics().line_height : 20.0f;
        // A comment on a line folded into an unchanged run opens the fold.
        shown = editor.reveal_review_comment(id, line_height);
    });
    // If the editor could not show the comment, the link stays pending for the next sync.
    if (shown) {
        state_.pending_review_comment_link.reset();
        state_.active_review_comment_id = id;
        cx.notify();
    }
}

// ---- writes ----

void ChangesTab::refuse_review_comment_write(
    std::string_view text, std::function<void(editor::Editor&, std::optional<git::SharedText>)> finish, PageContext& cx)
{
    // Kept on the tab in addition to the answer for the editor. The text is copied again for the
    // deferred call, which runs after the caller's view may have ended.
    state_.review_comment_write_error = std::string(text);
    // The editor asked from inside its own update: it hears back once that has ended.
    cx.app().defer(
        [editor = diff_editor_.downgrade(), finish = std::move(finish), text = std::string(text)](gui::App& app) {
            update_editor(editor, app, [&](editor::Editor& e) { finish(e, git::SharedText(text)); });
        });
    cx.notify();
}

// Sends a new comment or a reply, depending on `in_reply_to_id`. Unlike an edit or a delete it
// claims nothing, as there is no comment id yet, so several creates may run side by side.
void ChangesTab::submit_review_comment_create(
    Page& page, const editor::ReviewCommentCreateRequest& request, PageContext& cx)
{
    auto finish_create = [](editor::Editor& editor, std::optional<git::SharedText> error) {
        editor.finish_review_comment_create_submission(std::move(error));
    };
    if (page.record().commit_filter)
        return refuse_review_comment_write(kCommitFilterRefusal, finish_create, cx);
    if (!page.record().details)
        return refuse_review_comment_write(kNoDetailsRefusal, finish_create, cx);
    std::optional<api::NewReviewComment> payload;
    // A reply needs only the id it answers and the body, so it goes out even when no file is
    // selected.
    if (!request.in_reply_to_id) {
        if (!state_.selected_file)
            return refuse_review_comment_write(kNoFileRefusal, finish_create, cx);
        payload = api::NewReviewComment {
            .body = request.body.str(),
            .path = state_.selected_file->path,
            .commit_id = page.record().details->head_sha,
            .line = plus_one(request.line),
            .side = side_text(request.is_new_side),
            .start_line = request.start_line ? std::optional(plus_one(*request.start_line)) : std::nullopt,
            .start_side = request.start_side ? std::optional(side_text(*request.start_side)) : std::nullopt,
        };
    }
    page.review_comment_writes().start(
        page.api_client(), write_target(*page.record().details), cx,
        [body = request.body.str(), reply = request.in_reply_to_id, payload](
            const api::ApiClient& client, const CurrentPrContext& pr) {
            // `payload` is empty exactly when `reply` is set, so this return must come before the
            // payload is read.
            if (reply)
                return client.reply_pull_request_review_comment(pr.owner, pr.repo, pr.number, *reply, body);
            return client.create_pull_request_review_comment(pr.owner, pr.repo, pr.number, *payload);
        },
        [editor = diff_editor_.downgrade()](
            Page& page, api::ApiResult<api::GithubPullRequestReviewComment> result, bool same, PageContext& cx) {
            std::optional<git::SharedText> error;
            if (!result) {
                const std::string text = result.error().summary();
                // The tab's error belongs to the pull request shown, so it is set only if that is
                // still the same one. The breadcrumb, the error record and the editor's answer
                // below do not depend on it.
                if (same)
                    page.changes_tab().state_.review_comment_write_error = text;
                page.add_pr_breadcrumb("Create review comment failed");
                page.record_pr_error("github.pr.review_comment.create", text);
                error = git::SharedText(text);
            } else if (same) {
                // The record is changed before the sync, which builds the editor's rows from it.
                // When another pull request is shown by now, the answer is left out, or it would
                // land in the wrong list.
                page.change_review_comments([&](auto& comments) { replace_or_append(comments, std::move(*result)); });
                page.drop_own_review_request(cx);
                page.changes_tab().state_.review_comment_write_error.reset();
                page.changes_tab().sync_review_comments(page, cx);
            }
            // Runs for every outcome, also for a pull request no longer shown, so that the
            // editor's submission ends. No error means the comment was saved.
            update_editor(
                editor, cx, [&](editor::Editor& e) { e.finish_review_comment_create_submission(std::move(error)); });
        });
}

void ChangesTab::submit_review_comment_edit(Page& page, std::uint64_t id, std::string body, PageContext& cx)
{
    auto finish_edit = [id](editor::Editor& editor, std::optional<git::SharedText> error) {
        editor.finish_review_comment_edit_submission(id, std::move(error));
    };
    if (page.record().commit_filter)
        return refuse_review_comment_write(kCommitFilterRefusal, finish_edit, cx);
    if (!page.record().details)
        return refuse_review_comment_write(kNoDetailsRefusal, finish_edit, cx);
    // The last check before the write: from here on nothing returns early, so each claim is
    // matched by the release in the outcome. Claiming before the other checks would leave the
    // comment busy after a refusal. The claims are shared with the Overview, so an edit started
    // there is refused here too.
    if (!page.review_comment_writes().claim(id))
        return refuse_review_comment_write(kBusyRefusal, finish_edit, cx);
    page.review_comment_writes().start(
        page.api_client(), write_target(*page.record().details), cx,
        [id, body = std::move(body)](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.update_pull_request_review_comment(pr.owner, pr.repo, pr.number, id, body);
        },
        [id, editor = diff_editor_.downgrade()](
            Page& page, api::ApiResult<api::GithubPullRequestReviewComment> result, bool same, PageContext& cx) {
            // Released first and whatever `same` says: the claims outlive a load, so skipping this
            // for another pull request would block the comment for good.
            page.review_comment_writes().release(id);
            std::optional<git::SharedText> error;
            if (!result) {
                const std::string text = result.error().summary();
                if (same)
                    page.changes_tab().state_.review_comment_write_error = text;
                page.add_pr_breadcrumb("Update review comment failed");
                page.record_pr_error("github.pr.review_comment.update", text);
                error = git::SharedText(text);
            } else if (same) {
                page.change_review_comments([&](auto& comments) { replace_or_append(comments, std::move(*result)); });
                page.changes_tab().state_.review_comment_write_error.reset();
                page.changes_tab().sync_review_comments(page, cx);
            }
            update_editor(
                editor, cx, [&](editor::Editor& e) { e.finish_review_comment_edit_submission(id, std::move(error)); });
        });
}

// Asks before deleting. It writes nothing itself; confirming goes on to
// `submit_review_comment_delete`.
void ChangesTab::confirm_review_comment_delete(Page& page, std::uint64_t id, gui::Window& window, PageContext& cx)
{
    // Only the error text is set here, since the editor is not told of a delete until it has been
    // confirmed.
    if (page.record().commit_filter) {
        state_.review_comment_write_error = std::string(kCommitFilterRefusal);
        cx.notify();
        return;
    }
    // Checked against the present list and login, not against the ids last given to the editor,
    // which may be older. A comment by somebody else, or one that is gone, ends here without a
    // message.
    const auto editable = editable_review_comment_ids(page.record().review_comments, Page::current_github_login(cx));
    if (std::ranges::find(editable, id) == editable.end())
        return;
    // The dialog can stay open while the page changes or closes, so it holds the page weakly and
    // passes only the id. The filter, the details and the list are looked at again after
    // confirming.
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::ConfirmDialog(
            "Delete comment?", std::string("This review comment will be permanently deleted."))
            .confirm_label("Delete")
            .cancel_label("Cancel")
            .confirm_style(kit::ConfirmStyle::Danger)
            .on_confirm([weak, id](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    page.changes_tab().submit_review_comment_delete(page, id, cx);
                });
                return true;
            }));
}

// Removes the comment from the list at once and deletes it on the backend afterwards; a failure
// puts it back. The steps up to the start of the write depend on their order.
void ChangesTab::submit_review_comment_delete(Page& page, std::uint64_t id, PageContext& cx)
{
    // The editor's delete has no place for an error text, so a refusal or failure shows only
    // through `review_comment_write_error`.
    auto finish_delete = [id](editor::Editor& editor, std::optional<git::SharedText>) {
        editor.finish_review_comment_delete_submission(id);
    };
    if (page.record().commit_filter)
        return refuse_review_comment_write(kCommitFilterRefusal, finish_delete, cx);
    if (!page.record().details)
        return refuse_review_comment_write(kNoDetailsRefusal, finish_delete, cx);
    const auto& list = page.record().review_comments;
    auto found = std::ranges::find(list, id, &api::GithubPullRequestReviewComment::id);
    if (found == list.end())
        return;
    if (!page.review_comment_writes().claim(id))
        return refuse_review_comment_write(kBusyRefusal, finish_delete, cx);
    // Position and copy are taken before the erase, which makes `found` invalid. If the comment
    // was third in the list, index 2 and the copy are what a failure uses to restore it.
    const std::size_t index = std::size_t(found - list.begin());
    auto removed = *found;
    // Told before the sync below takes the comment's row away, while the editor still has the
    // comment.
    diff_editor_.update(cx, [id](editor::Editor& editor, gui::Context<editor::Editor>&) {
        editor.start_review_comment_delete_submission(id);
    });
    page.change_review_comments([&](auto& comments) { comments.erase(comments.begin() + std::ptrdiff_t(index)); });
    state_.review_comment_write_error.reset();
    sync_review_comments(page, cx);
    cx.notify();

    page.review_comment_writes().start(
        page.api_client(), write_target(*page.record().details), cx,
        [id](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.delete_pull_request_review_comment(pr.owner, pr.repo, pr.number, id);
        },
        [id, index, removed = std::move(removed), editor = diff_editor_.downgrade()](
            Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            page.review_comment_writes().release(id);
            if (!result) {
                const std::string text = result.error().summary();
                // Restoring is only right for the list it was taken from; after a switch to
                // another pull request the comment would turn up among foreign ones.
                if (same) {
                    page.change_review_comments([&](auto& comments) { put_back(comments, index, removed); });
                    page.changes_tab().state_.review_comment_write_error = text;
                }
                page.add_pr_breadcrumb("Delete review comment failed");
                page.record_pr_error("github.pr.review_comment.delete", text);
            } else if (same) {
                page.changes_tab().state_.review_comment_write_error.reset();
            }
            // The editor ends its delete before the sync hands it the restored comment. A success
            // needs no sync here, because the row already went when the delete began.
            update_editor(editor, cx, [&](editor::Editor& e) { e.finish_review_comment_delete_submission(id); });
            if (same && !result)
                page.changes_tab().sync_review_comments(page, cx);
        });
}

// ---- the Overview's code snippets ----

void ChangesTab::prefetch_overview_root_review_comment_files(Page& page, PageContext& cx)
{
    // Fetches the files that the threads' first comments sit on. Both lists must be in: comments
    // give the paths and the changed files turn them into something to fetch.
    if (page.record().review_comments.empty() || state_.changed_files.empty())
        return;
    // These pointers go into the record's own list, which therefore must not change until the loop
    // below is done.
    ReviewCommentsById by_id;
    for (const auto& comment : page.record().review_comments)
        by_id.insert_or_assign(comment.id, &comment);
    std::set<std::uint64_t> roots_seen;
    std::set<std::string> paths_seen;
    for (const auto& comment : page.record().review_comments) {
        const std::uint64_t root_id = resolve_review_comment_thread_root_id(comment, by_id);
        // Replies lead to the same root, so each thread is looked at once, however many replies it
        // has.
        if (!roots_seen.insert(root_id).second)
            continue;
        auto root = std::ranges::find(page.record().review_comments, root_id, &api::GithubPullRequestReviewComment::id);
        // The root found by climbing may not be in the loaded list; such a thread is skipped.
        if (root == page.record().review_comments.end())
            continue;
        auto file = file_for_review_comment_path(state_.changed_files, root->path);
        // Keyed by the file's current path, so threads on the old and the new name of a renamed
        // file ask for it once. Two threads with five comments on one file thus lead to a single
        // call.
        if (!file || !paths_seen.insert(file->path).second)
            continue;
        maybe_fetch_file_contents(page, file, cx);
    }
}

} // namespace workspace::github_pr_details_page
