/*
 * Loads a GitHub repository's pull-request defaults and puts them into the dialog. The loader
 * makes up to three requests in turn, each depending on the one before, and returns what it has as
 * soon as one yields nothing usable. The apply step takes that partial result and changes only the
 * fields it has values for, apart from the flags, count and template list, which it sets every
 * time.
 */
#include "pages/git_page/pull_request_defaults.h"

#include "platform/unicode/utf8.h"

namespace workspace::git_page {

PullRequestTemplateLoadResult load_repository_defaults_body(
    const api::ApiClient& client, std::string_view owner, std::string_view repo, const TemplatePathResolver& resolve)
{
    PullRequestTemplateLoadResult result;
    auto details = client.fetch_github_repository_details(owner, repo);
    if (!details)
        return result;
    // Trimmed into a string of its own, so a name made only of white space counts as missing.
    std::string branch(platform::unicode::trim_white_space(details->default_branch));
    if (branch.empty())
        return result;
    result.default_branch = branch;
    auto tree = client.fetch_github_repository_tree(owner, repo, branch);
    // The branch is already in the result, so leaving here still gives the dialog its base branch.
    if (!tree || !resolve)
        return result;
    result.template_paths = resolve(tree->tree);
    // One path triggers a third request for its text; if that fails, the path is still offered
    // without a body.
    if (result.template_paths.size() == 1)
        if (auto content = client.fetch_github_file_content(owner, repo, result.template_paths.front(), branch))
            result.template_body = std::move(*content);
    return result;
}

void apply_pull_request_defaults(
    const PullRequestTemplateLoadResult& result, const PullRequestDefaultsTarget& target, gui::App& app)
{
    if (target.base_branch_loading)
        *target.base_branch_loading = false;
    if (target.description_loading)
        *target.description_loading = false;
    if (target.template_count)
        *target.template_count = result.template_paths.size();
    // What the user typed before the defaults arrived stays; a blank input is filled.
    if (result.default_branch && platform::unicode::trim_white_space(target.base_branch.read(app).value()).empty())
        target.base_branch.update(app, [&](kit::InputState& input, gui::Context<kit::InputState>& cx) {
            input.set_value(*result.default_branch, cx);
        });
    // The list is replaced first and the selection cleared after it, so a path chosen from the old
    // list does not stay selected.
    target.template_select.update(app, [&](kit::SelectState& select, gui::Context<kit::SelectState>& cx) {
        select.set_items(kit::select_items(result.template_paths), cx);
        select.set_selected_value(std::nullopt, cx);
    });
    if (result.template_body)
        target.description.update(app, [&](kit::InputState& input, gui::Context<kit::InputState>& cx) {
            input.set_value(*result.template_body, cx);
        });
}

} // namespace workspace::git_page
