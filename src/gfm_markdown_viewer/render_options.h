#pragma once

// What a page hands the renderer each frame (`MarkdownRenderOptions`), the state that
// lives between frames (`MarkdownRenderState`: open details blocks and the text
// selection), and the element-id counters of one rendering (`RenderIds`).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfm_markdown_viewer/preview_segments.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/scroll_handle.h"

namespace gui {
class App;
class Window;
} // namespace gui

namespace gfm_markdown_viewer {

class SyntaxHighlightCache;
class TextRegistry;
struct FilePreviewSlot; // file_preview.h
struct ColumnPiece; // lazy_column.h

// A link was clicked: answers whether it was handled; otherwise the renderer opens it
// (http, https and mailto only).
using LinkCallback = std::function<bool(const std::string& url, gui::Window& window, gui::App& app)>;

// Turns a user-attachment URL into a fetchable address; blocks while it asks the backend.
// Called on a worker thread; none when it cannot.
using AssetUrlResolver = std::function<std::optional<std::string>(const std::string& url)>;

struct GithubIssueReferenceContext {
    std::string owner;
    std::string repository;
    bool operator==(const GithubIssueReferenceContext&) const = default;
};

// What the text of prose depends on besides its inlines: issue links and soft breaks.
struct ProseOptions {
    std::optional<GithubIssueReferenceContext> issue_context;
    bool soft_breaks_as_newlines = false;
    bool operator==(const ProseOptions&) const = default;
};

// One end of a selection: a byte offset in one selectable text. `ordinal` is the text's
// place in document order, so a selection can run over several texts.
struct SelectionPoint {
    std::uint64_t element_id = 0;
    std::size_t ordinal = 0;
    std::size_t offset = 0;
    bool operator==(const SelectionPoint&) const = default;
};

// The one text selection of a render state: from `anchor` (where the drag began) to
// `head` (the pointer), in either order. `selecting` while the button is down.
struct ActiveSelection {
    SelectionPoint anchor;
    SelectionPoint head;
    bool selecting = false;
    bool operator==(const ActiveSelection&) const = default;
};

// The heights of a long document's top-level blocks, kept between frames so that only
// the blocks in view are built: block i as last measured `widths[i]` px wide, or
// estimated (width 0); NaN when neither yet. `fresh` until a frame has used them.
struct BlockHeights {
    std::vector<float> heights;
    std::vector<float> widths;
    bool fresh = true;
    // The horizontal scroll of each long table, by block: its runs scroll together, and
    // build the columns in view of it.
    std::map<std::size_t, gui::ScrollHandle> table_scrolls;
};

// Per document shown, kept by the page. Copies share everything; the id differs between
// states made separately. Any thread may copy it; the maps are behind mutexes.
class MarkdownRenderState {
public:
    MarkdownRenderState();

    [[nodiscard]] std::uint64_t id() const { return shared_->id; }

    // The open flag of details block `index`: the stored one, else `parsed` (then stored).
    bool details_open(std::size_t index, bool parsed) const;
    // Flips the flag of details block `index` (starting from `parsed` when unset).
    void toggle_details(std::size_t index, bool parsed) const;

    [[nodiscard]] std::optional<ActiveSelection> selection() const;
    void set_selection(std::optional<ActiveSelection> selection) const;

    // The block heights of `document` with `count` top-level blocks (new and empty the
    // first time; a few documents are remembered). The UI thread alone uses them.
    [[nodiscard]] std::shared_ptr<BlockHeights> block_heights(const void* document, std::size_t count) const;

    // The pieces a long document was last cut into (lazy_column.h) with `prose`, while no
    // details flag changed or was stored since: a document is cut once, not at every
    // frame. None when `document` was not the last one cut, or with other options.
    using ColumnPieces = std::shared_ptr<const std::vector<ColumnPiece>>;
    [[nodiscard]] ColumnPieces cut_pieces(const ParsedDocument& document, const ProseOptions& prose) const;
    // Keeps `pieces` as the cut of `document` with `prose` and the details flags as they
    // are now.
    void keep_cut_pieces(ParsedDocument document, const ProseOptions& prose, ColumnPieces pieces) const;

    // What a file preview shown with this state keeps between frames (file_preview.h),
    // none until one is shown. The UI thread alone uses it.
    [[nodiscard]] std::shared_ptr<FilePreviewSlot>& file_preview() const { return shared_->file_preview; }

private:
    struct Shared {
        std::uint64_t id = 0;
        mutable std::mutex mutex;
        std::map<std::size_t, bool> details_open;
        std::optional<ActiveSelection> selection;
        std::vector<std::pair<const void*, std::shared_ptr<BlockHeights>>> block_heights; // most recent last
        std::uint64_t details_version = 0; // counts the flags stored and flipped
        // Held with its cut, so that no other document takes its address meanwhile.
        ParsedDocument cut_document;
        ProseOptions cut_prose;
        std::uint64_t cut_version = 0;
        ColumnPieces cut_pieces;
        std::shared_ptr<FilePreviewSlot> file_preview;
    };
    std::shared_ptr<Shared> shared_;
};

struct MarkdownRenderOptions {
    // Replaces the document's identity in element-id seeds (pages use the record's id).
    std::optional<std::uint64_t> id_seed;
    // Base for relative image paths (a repository page gives the README's folder).
    std::optional<std::string> image_base_url;
    MarkdownRenderState state;
    std::shared_ptr<const LinkCallback> on_link;
    // Blob line references with fetched lines, drawn as code cards.
    std::shared_ptr<const CodeReferencePreviews> github_code_reference_previews;
    // When set, "#123" in prose links to that repository's issue.
    std::optional<GithubIssueReferenceContext> github_issue_reference_context;
    // Highlights code blocks in the background; without one they are highlighted at once.
    std::shared_ptr<SyntaxHighlightCache> syntax_cache;
    std::shared_ptr<const AssetUrlResolver> asset_url_resolver;
    // Code blocks grow to their full height instead of scrolling beyond 400 px.
    bool full_height_code_blocks = false;
    // A soft line break inside a paragraph breaks the line instead of being a space.
    bool soft_breaks_as_newlines = false;

    // Options with `on_link` and every other field at its default.
    static MarkdownRenderOptions with_on_link(std::optional<LinkCallback> on_link);
    MarkdownRenderOptions with_state(MarkdownRenderState state) &&;
    MarkdownRenderOptions with_syntax_cache(std::shared_ptr<SyntaxHighlightCache> cache) &&;
    MarkdownRenderOptions with_asset_url_resolver(AssetUrlResolver resolver) &&;
    MarkdownRenderOptions with_github_code_reference_previews(CodeReferencePreviews previews) &&;
    // Stores owner and repository trimmed; clears the context when either is blank.
    MarkdownRenderOptions with_github_issue_reference_context(std::string_view owner, std::string_view repository) &&;

    // Set by the renderer for the texts of one rendering (their order and layouts, for
    // selections over several of them).
    std::shared_ptr<TextRegistry> text_registry;
};

// What of `options` the text of prose depends on.
[[nodiscard]] ProseOptions prose_options(const MarkdownRenderOptions& options);

// Element-id counters of one rendering (one per markdown segment).
struct RenderIds {
    std::uint64_t seed = 0;
    std::uint64_t next_text_id = 0;
    std::size_t next_details_index = 0;

    // seed × 1,000,003 + the counter (wrapping), then the counter moves on.
    std::uint64_t take_text_id();
    std::size_t take_details_index() { return next_details_index++; }

    // The counters of top-level block `index` of a document built a block at a time:
    // its own seed and details numbers, so its ids do not depend on which other blocks
    // were built.
    static RenderIds for_block(std::uint64_t seed, std::size_t index);
};

} // namespace gfm_markdown_viewer
