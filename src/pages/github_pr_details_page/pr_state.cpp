/*
 * Returns the page's state to its starting point for a new load and creates its text inputs. The
 * three reset_for_load methods empty the old results, replace the task handles and set the loading
 * flags; two of them build on smaller methods that clear just the file caches or the clone match.
 * PageInputs::create hands most inputs to the caller's out parameters and returns the rest.
 */
#include "pages/github_pr_details_page/pr_state.h"

namespace workspace::github_pr_details_page {

// The loading flags go up here, before any request starts, so the caller must start the loads.
// Details have no flag: empty details with an empty error mean loading.
void PrRecord::reset_for_load()
{
    details.reset();
    details_task = {};
    details_error.reset();

    commits.clear();
    commits_by_sha.clear();
    commit_filter.reset();
    commits_loading = true;
    commits_task = {};
    commits_error.reset();

    checks.reset();
    checks_loading = true;
    checks_task = {};
    checks_error.reset();

    merge_readiness.reset();
    merge_readiness_loading = true;
    merge_readiness_task = {};
    merge_readiness_error.reset();

    issue_comments.clear();
    issue_comments_loading = true;
    issue_comments_task = {};
    issue_comments_error.reset();

    reviews.clear();
    reviews_loading = true;
    reviews_answered = false;
    reviews_listed = false;
    reviews_task = {};
    reviews_error.reset();

    review_comments.clear();
    review_comments_loading = true;
    review_comments_task = {};
    review_comments_error.reset();

    description_code_references.clear();
    // Counted up and not zeroed, so a revision remembered from the previous pull request does not
    // match the new one.
    ++timeline_revision;
    ++people_revision;
}

void ChangesState::reset_for_load(std::optional<std::uint64_t> review_comment_link)
{
    changed_files.clear();
    files_loading = true;
    files_task = {};
    files_error.reset();
    files_generation = 0;
    pending_tree_path.reset();
    show_local_project_files = false;
    local_project_root.reset();
    local_project_files_loading = false;
    local_project_files_task = {};
    local_project_files_error.reset();
    local_project_tree.clear();
    selected_local_project_file.reset();
    local_project_file_task = {};
    local_project_file_generation = 0;

    selected_file.reset();
    selected_file_path.reset();
    file_loading = false;
    file_notice.reset();
    markdown_preview = false;
    split_diff_view = false;

    visible_review_comment_ids.clear();
    active_review_comment_id.reset();
    // The one value carried into the new load; without a link, it clears the previous one.
    pending_review_comment_link = review_comment_link;

    tree_search_query.clear();
    tree_search_matches.reset();
    tree_search_running = false;
    tree_search_task = {};
    tree_search_error.reset();
    tree_search_generation = 0;
    // Only a flag, as this method has no window or context with which to change the input itself.
    tree_search_input_reset_pending = true;

    clear_file_caches();
    binary_preview.reset();
    image_preview = {};
    image_preview_task = {};
    svg_preview.reset();
    svg_preview_source.reset();
    svg_preview_task = {};
    files_sidebar_options_open = false;
}

void ChangesState::clear_file_caches()
{
    file_contents.clear();
    file_content_fetches.clear();
    file_assets.clear();
    file_asset_fetches.clear();
    // Raised before the pointer is dropped, since afterwards this state could no longer signal a
    // search sharing the flag.
    if (tree_search_cancel)
        tree_search_cancel->store(true);
    tree_search_cancel.reset();
    // A fresh cache, not a cleared one: whoever still shares the old one cannot put stale texts
    // into the new.
    search_texts = std::make_shared<SearchTextCache>();
}

void LocalCloneState::reset_for_load()
{
    forget_match();
    // Moves on only with a new load; forget_match alone leaves it unchanged.
    ++local_repo_match_generation;
    local_branch_switching = false;
    local_branch_switch_task = {};
    local_branch_switch_error.reset();
    local_branch_syncing = false;
    local_branch_sync_task = {};
    local_branch_sync_error.reset();
    local_prepare_check_task = {};
}

void LocalCloneState::forget_match()
{
    resolved_local_repo.reset();
    // Cleared with the repository, because an empty result alone does not say whether a search has
    // finished.
    resolved_local_repo_known = false;
    local_repo_match_task = {};
}

PageInputs PageInputs::create(gui::Window& window, gui::App& app,
    std::optional<gui::Entity<kit::InputState>>& made_composer, std::optional<MergeInputs>& made_merge,
    std::optional<gui::Entity<kit::InputState>>& made_review, std::optional<PeopleInputs>& made_people)
{
    // One row leaves the input single-line; the commit message, with 5, becomes multi-line.
    auto input = [&](std::string placeholder, int rows = 1) {
        auto entity = kit::InputState::create(window, app);
        entity.update(app, [&](kit::InputState& state, gui::Context<kit::InputState>& cx) {
            state.set_placeholder(std::move(placeholder), cx);
            if (rows > 1)
                state.multi_line(rows);
        });
        return entity;
    };
    // Made in this order, the panels' among the others, as every frame has known them.
    auto merge_title = input("Commit title (optional)");
    auto merge_message = input("Commit message (optional)", 5);
    made_merge = MergeInputs { .title = std::move(merge_title), .message = std::move(merge_message) };
    made_review = input("Add an overall review comment...", 4);
    made_composer = input("Add comment...", 6);
    auto assignee = input("Assign a user...");
    auto reviewer = input("Request review...");
    auto label = input("Add a label...");
    auto tree_search = input("Search in file contents...");
    made_people
        = PeopleInputs { .assignee = std::move(assignee), .reviewer = std::move(reviewer), .label = std::move(label) };
    return PageInputs {
        .tree_search_input = std::move(tree_search),
    };
}

} // namespace workspace::github_pr_details_page
