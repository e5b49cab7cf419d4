#pragma once

// The README the Readme tab shows: the one of the repository's effective branch, fetched
// and parsed on the blocking pool, with what drawing it keeps (the viewer's state, the
// column's scroll). Its state changes only here; the page decides when to load it and
// reads the rest. UI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/app.h"
#include "gui/scroll_handle.h"
#include "gui/task.h"
#include "workspace/api/api_client.h"

namespace workspace::github_repo_page {

class GithubRepoPage;

class ReadmeSection {
public:
    // Forgets the README; an answer still on its way is dropped.
    void reset();
    // Fetches the README of `owner`/`repo` at `branch` (trimmed), unless one is loading or
    // the last load of that branch succeeded. The answer is applied only while the page
    // shows that repository on that branch and nothing reset the section meanwhile.
    void load(
        api::ApiClient api, std::string owner, std::string repo, std::string branch, gui::Context<GithubRepoPage>& cx);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] const std::optional<std::string>& content() const { return content_; }
    // `content` parsed, when it could be parsed ahead.
    [[nodiscard]] const gfm_markdown_viewer::ParsedDocument& document() const { return document_; }
    // Inside the repository, as the backend reported it.
    [[nodiscard]] const std::optional<std::string>& path() const { return path_; }
    // The branch the last successful load was for.
    [[nodiscard]] const std::optional<std::string>& branch() const { return branch_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] const gfm_markdown_viewer::MarkdownRenderState& render_state() const { return render_state_; }
    [[nodiscard]] const gui::ScrollHandle& scroll() const { return scroll_; }

private:
    std::optional<std::string> content_;
    gfm_markdown_viewer::ParsedDocument document_;
    std::optional<std::string> path_;
    std::optional<std::string> branch_;
    std::optional<std::string> error_;
    bool loading_ = false;
    gui::Task<void> task_;
    // Counts loads and resets, so an answer knows whether it is still the one awaited.
    std::uint64_t request_seq_ = 0;
    gfm_markdown_viewer::MarkdownRenderState render_state_;
    gui::ScrollHandle scroll_;
};

} // namespace workspace::github_repo_page
