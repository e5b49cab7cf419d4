// The README's load: fetched and parsed on the pool, applied while still the one awaited.

#include "pages/github_repo_page/readme_section.h"

#include <utility>

#include "gfm_markdown_viewer/parse.h"
#include "pages/github_repo_page/github_repo_page.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {

void ReadmeSection::reset()
{
    // The counter must survive the assignment below, which would set it back to 0 and let a later
    // load reuse an old number. If load 4 is under way, reset makes it 5 and the next load is 6,
    // so answer 4 matches neither.
    const std::uint64_t seq = request_seq_ + 1;
    *this = ReadmeSection {};
    request_seq_ = seq;
}

void ReadmeSection::load(
    api::ApiClient api, std::string owner, std::string repo, std::string branch, gui::Context<GithubRepoPage>& cx)
{
    if (loading_ || task_.is_active())
        return;
    // branch_ is set only by a successful load, including one that found no README, so such a
    // repository isn't asked again. After an error the load is tried again.
    if (!error_ && branch_ && trim_unicode_whitespace(*branch_) == branch)
        return;
    loading_ = true;
    error_.reset();
    const std::uint64_t seq = ++request_seq_;
    // Parsed on the pool and kept with the text: a large README then costs the UI thread
    // only its drawing, whatever the viewer's cache keeps.
    using Answer
        = std::pair<api::ApiResult<std::optional<api::GithubRepositoryReadme>>, gfm_markdown_viewer::ParsedDocument>;
    task_ = gui::spawn_blocking([client = std::move(api), o = owner, r = repo, b = branch] {
        Answer answer { client.fetch_github_repository_readme(o, r, b), nullptr };
        // Three things can be missing: the answer, the README or its content. The document then
        // stays null.
        if (answer.first && *answer.first && (*answer.first)->content)
            answer.second = gfm_markdown_viewer::parse_markdown(*(*answer.first)->content);
        return answer;
    })
                .then(cx.weak_entity(),
                    [seq, o = owner, r = repo, b = branch](
                        GithubRepoPage& page, Answer answer, gui::Context<GithubRepoPage>& cx) {
                        // Reached through the page, which the callback holds only weakly, rather
                        // than through a captured this.
                        ReadmeSection& self = page.readme;
                        if (!page.shows(o, r) || self.request_seq_ != seq || page.effective_branch() != b)
                            return;
                        // Both the task and the loading flag must be cleared, as load refuses to
                        // start while either is set.
                        self.task_ = {};
                        self.loading_ = false;
                        auto& result = answer.first;
                        if (!result) {
                            // A failure also drops the README shown before, so content and error
                            // are never set together.
                            self.content_.reset();
                            self.path_.reset();
                            self.branch_.reset();
                            self.document_.reset();
                            self.error_ = load_error_text(result.error());
                        } else {
                            // A successful answer without a README leaves content and path empty
                            // and sets no error.
                            self.content_ = *result ? (*result)->content : std::nullopt;
                            self.path_ = *result ? (*result)->path : std::nullopt;
                            self.document_ = std::move(answer.second);
                            self.branch_ = b;
                            self.error_.reset();
                        }
                        cx.notify();
                    });
    cx.notify();
}

} // namespace workspace::github_repo_page
