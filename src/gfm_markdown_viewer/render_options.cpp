/*
 * Holds what must outlast a single frame of rendering, and builds the options passed down through
 * it. MarkdownRenderState is a handle to a mutex-guarded Shared block, which is why its const
 * methods can change which details are open, the selection, the block heights and the kept column
 * pieces. Opening or closing details raises a version number, and pieces kept under an older
 * version are no longer returned. The option builders consume a temporary and return it, so they
 * can be chained.
 */
#include "gfm_markdown_viewer/render_options.h"

#include <algorithm>
#include <limits>

#include "gfm_markdown_viewer/text_util.h"

namespace gfm_markdown_viewer {

namespace {
// Starts at 1, so no state begins with id 0, which would cancel out when the renderer multiplies
// the id into its seeds.
std::atomic<std::uint64_t> next_state_id { 1 };
}

MarkdownRenderState::MarkdownRenderState()
    : shared_(std::make_shared<Shared>())
{
    shared_->id = next_state_id.fetch_add(1);
}

// The first query for an index stores `parsed` as its setting and raises the version; later calls
// ignore `parsed` and return what is stored, so a user's toggle wins over the source.
bool MarkdownRenderState::details_open(std::size_t index, bool parsed) const
{
    std::lock_guard lock(shared_->mutex);
    auto [entry, inserted] = shared_->details_open.try_emplace(index, parsed);
    if (inserted)
        ++shared_->details_version;
    return entry->second;
}

void MarkdownRenderState::toggle_details(std::size_t index, bool parsed) const
{
    std::lock_guard lock(shared_->mutex);
    // An index not seen before starts from `parsed` and is then flipped: a block closed in the
    // source becomes open.
    auto [entry, inserted] = shared_->details_open.try_emplace(index, parsed);
    entry->second = !entry->second;
    ++shared_->details_version;
}

std::optional<ActiveSelection> MarkdownRenderState::selection() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->selection;
}

void MarkdownRenderState::set_selection(std::optional<ActiveSelection> selection) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->selection = selection;
}

// Keeps the heights of the four documents used last, with the newest at the back. Holding A, B, C,
// D, a request for A gives B, C, D, A, and a new E then drops B. The address is only compared,
// never dereferenced. The lock covers the list, not the heights the caller gets to share.
std::shared_ptr<BlockHeights> MarkdownRenderState::block_heights(const void* document, std::size_t count) const
{
    constexpr std::size_t kDocuments = 4;
    std::lock_guard lock(shared_->mutex);
    auto& all = shared_->block_heights;
    auto found = std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.first == document; });
    std::shared_ptr<BlockHeights> heights;
    if (found != all.end()) {
        heights = found->second;
        all.erase(found);
    }
    // A different block count means the stored heights cannot fit, so they start over. NaN fills
    // the unwritten slots and compares equal to nothing, itself included, so test for it with
    // isnan.
    if (!heights || heights->heights.size() != count) {
        heights = std::make_shared<BlockHeights>();
        heights->heights.assign(count, std::numeric_limits<float>::quiet_NaN());
        heights->widths.assign(count, 0);
    }
    if (all.size() >= kDocuments)
        all.erase(all.begin());
    all.emplace_back(document, heights);
    return heights;
}

MarkdownRenderState::ColumnPieces MarkdownRenderState::cut_pieces(
    const ParsedDocument& document, const ProseOptions& prose) const
{
    std::lock_guard lock(shared_->mutex);
    // Null means the caller must cut again. The document, the details version and the prose
    // options must all match, as each can change the pieces.
    if (!document || shared_->cut_document != document || shared_->cut_version != shared_->details_version
        || shared_->cut_prose != prose)
        return nullptr;
    return shared_->cut_pieces;
}

void MarkdownRenderState::keep_cut_pieces(ParsedDocument document, const ProseOptions& prose, ColumnPieces pieces) const
{
    std::lock_guard lock(shared_->mutex);
    shared_->cut_document = std::move(document);
    shared_->cut_prose = prose;
    // Any version change after this point makes the pieces stale, so store them once the details
    // of the document have been queried.
    shared_->cut_version = shared_->details_version;
    shared_->cut_pieces = std::move(pieces);
}

MarkdownRenderOptions MarkdownRenderOptions::with_on_link(std::optional<LinkCallback> on_link)
{
    MarkdownRenderOptions options;
    if (on_link)
        options.on_link = std::make_shared<const LinkCallback>(std::move(*on_link));
    return options;
}

MarkdownRenderOptions MarkdownRenderOptions::with_state(MarkdownRenderState state) &&
{
    this->state = std::move(state);
    return std::move(*this);
}

MarkdownRenderOptions MarkdownRenderOptions::with_syntax_cache(std::shared_ptr<SyntaxHighlightCache> cache) &&
{
    syntax_cache = std::move(cache);
    return std::move(*this);
}

MarkdownRenderOptions MarkdownRenderOptions::with_asset_url_resolver(AssetUrlResolver resolver) &&
{
    asset_url_resolver = std::make_shared<const AssetUrlResolver>(std::move(resolver));
    return std::move(*this);
}

MarkdownRenderOptions MarkdownRenderOptions::with_github_code_reference_previews(CodeReferencePreviews previews) &&
{
    github_code_reference_previews = std::make_shared<const CodeReferencePreviews>(std::move(previews));
    return std::move(*this);
}

MarkdownRenderOptions MarkdownRenderOptions::with_github_issue_reference_context(
    std::string_view owner, std::string_view repository) &&
{
    owner = trim_unicode(owner);
    repository = trim_unicode(repository);
    // A blank owner or repository clears the context, including one set earlier, so it is never
    // half filled.
    if (owner.empty() || repository.empty())
        github_issue_reference_context.reset();
    else
        github_issue_reference_context = GithubIssueReferenceContext { std::string(owner), std::string(repository) };
    return std::move(*this);
}

ProseOptions prose_options(const MarkdownRenderOptions& options)
{
    return { options.github_issue_reference_context, options.soft_breaks_as_newlines };
}

std::uint64_t RenderIds::take_text_id()
{
    // Wraps modulo 2^64. Seed 2 yields 2,000,006, then 2,000,007; neighbouring seeds have
    // 1,000,003 ids before their ranges meet.
    return next_text_id++ + seed * 1'000'003ULL;
}

// Gives a block ids that depend only on its index, whatever was built before it. Adding 1 keeps
// block 0 from reusing the plain seed and starts its details numbers at 2^32; block 1 starts at
// 2^33.
RenderIds RenderIds::for_block(std::uint64_t seed, std::size_t index)
{
    // Details numbers above 2^32 stay clear of a whole-document rendering's.
    return { seed ^ ((std::uint64_t(index) + 1) * 0x9E3779B97F4A7C15ULL), 0, (std::size_t(index) + 1) << 32 };
}

} // namespace gfm_markdown_viewer
