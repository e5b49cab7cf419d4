#pragma once

// The text element of the markdown viewer: one block of text (a paragraph, heading,
// table cell, code block or code-card line) laid out from styled spans, with inline-code
// backgrounds, indentation markers in code and the selection highlight. Selection, link
// clicks and copying are handled once per rendered document by `MarkdownDocument`,
// which finds the texts through the rendering's `TextRegistry`; a selection can run
// from one text into the next. It lives in the `MarkdownRenderState`, so it survives
// frames.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/spans.h"
#include "gui/element.h"
#include "gui/text_system.h"
#include "gui/window.h"

namespace gfm_markdown_viewer {

// The texts of one rendering: every text built (what a copy takes) and, in document
// order, those laid out this frame (what the pointer finds).
class TextRegistry {
public:
    struct Text {
        std::uint64_t id = 0;
        std::size_t ordinal = 0;
        SharedText text;
        std::vector<std::size_t> code_padding;
        std::string separator = "\n"; // put before this text when a copy spans several
    };
    struct Entry {
        std::uint64_t id = 0;
        std::size_t ordinal = 0;
        SharedText text;
        std::vector<LinkRange> links;
        gui::WrappedText layout;
        gui::Bounds bounds;
        gui::Hitbox hitbox;
    };
    // Builds the texts of the blocks between two ordinals that this frame did not build,
    // declaring them in the registry given.
    using CollectMissing
        = std::function<void(TextRegistry& registry, std::size_t first, std::size_t last, gui::App& app)>;

    // The next text's place in document order (texts are built in that order).
    std::size_t take_ordinal() { return next_ordinal_++; }
    // Texts of a document built a block at a time number on from the block's own base,
    // so a text's ordinal does not depend on which blocks were built.
    static constexpr int kBlockOrdinalShift = 32;
    void begin_block(std::size_t index) { next_ordinal_ = (index + 1) << kBlockOrdinalShift; }
    // The places of `count` texts left unbuilt (table cells out of view), so the texts
    // after them keep theirs.
    void skip_ordinals(std::size_t count) { next_ordinal_ += count; }

    std::size_t declare(Text text)
    {
        texts_.push_back(std::move(text));
        return texts_.size() - 1;
    }
    Text& declared(std::size_t index) { return texts_[index]; }
    const std::vector<Text>& texts() const { return texts_; }

    void record(Entry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<Entry>& entries() const { return entries_; }

    void set_collect_missing(CollectMissing collect) { collect_missing_ = std::move(collect); }
    // Declares the texts `selection` covers that were not built (once).
    void complete(const ActiveSelection& selection, gui::App& app);

private:
    std::size_t next_ordinal_ = 0;
    std::vector<Text> texts_;
    std::vector<Entry> entries_;
    CollectMissing collect_missing_;
};

// The byte range of `text` that the selection covers in the text (`id`, `ordinal`):
// clamped to the text and moved back to character boundaries; none when empty.
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> selection_range_for(
    const std::optional<ActiveSelection>& selection, std::uint64_t id, std::size_t ordinal, std::string_view text);

// The selected text of the declared texts: each piece without the thin spaces set
// around inline code, joined by the texts' separators. Empty when nothing is selected.
[[nodiscard]] std::string selected_text(const TextRegistry& registry, const std::optional<ActiveSelection>& selection);

struct SelectableTextFlags {
    bool interactive = true; // takes part in selection and link clicks
    bool indentation_dots = false;
    bool inline_code_backgrounds = true;
};

class SelectableText final : public gui::Element {
public:
    // `registry` is the rendering's (none for texts outside a document, which are never
    // interactive).
    SelectableText(SharedText text, std::vector<InlineSpan> spans, std::vector<LinkRange> links,
        MarkdownRenderState state, std::uint64_t id, SelectableTextFlags flags, std::shared_ptr<TextRegistry> registry);

    SelectableText&& code_padding(std::vector<std::size_t> offsets);
    // Put before this text when a copied selection reaches it from the previous one
    // ("\n" by default; table cells after the first use a tab).
    SelectableText&& copy_separator(std::string separator);

    std::uint64_t id() const { return id_; }

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

private:
    // Rebuilds the runs when the selection changed since they were built.
    void ensure_runs_up_to_date(std::optional<std::pair<std::size_t, std::size_t>> selection, gui::App& app);
    gui::WrappedText layout_at(float width, gui::App& app);
    void paint_inline_code_backgrounds(gui::Point origin, gui::Window& window, gui::App& app);
    void paint_indentation_dots(gui::Point origin, gui::Window& window, gui::App& app);
    void paint_tab_arrows(gui::Point origin, gui::Window& window, gui::App& app);

    SharedText text_;
    std::vector<InlineSpan> spans_;
    std::vector<LinkRange> links_;
    MarkdownRenderState state_;
    std::uint64_t id_ = 0;
    std::size_t ordinal_ = 0;
    SelectableTextFlags flags_;
    std::shared_ptr<TextRegistry> registry_;
    std::optional<std::size_t> declared_; // in the registry
    IndentationIndicators indentation_;

    gui::TextStyle style_;
    float line_height_ = 0;
    std::vector<gui::TextRun> runs_;
    bool runs_built_ = false;
    std::optional<std::pair<std::size_t, std::size_t>> runs_selection_;
    gui::WrappedText layout_;
    gui::Hitbox hitbox_;
};

// Wraps a rendered document: handles selection by dragging over its texts, link clicks
// (through `on_link`, else opened when http, https or mailto), copying the selection on
// release, and the pointing hand over links.
class MarkdownDocument final : public gui::Element {
public:
    MarkdownDocument(gui::AnyElement child, MarkdownRenderState state, std::shared_ptr<const LinkCallback> on_link,
        std::shared_ptr<TextRegistry> registry)
        : child_(std::move(child))
        , state_(std::move(state))
        , on_link_(std::move(on_link))
        , registry_(std::move(registry))
    {
    }

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

private:
    gui::AnyElement child_;
    MarkdownRenderState state_;
    std::shared_ptr<const LinkCallback> on_link_;
    std::shared_ptr<TextRegistry> registry_;
};

// The link colour of the theme (light or dark by its background).
[[nodiscard]] gui::Hsla markdown_link_color(gui::App& app);
// The colour of highlight kind `kind` (0..29), light or dark by the theme's background.
[[nodiscard]] gui::Hsla syntax_color(std::uint8_t kind, bool dark);
// Whether the theme counts as dark here: its background's lightness is below 0.5.
[[nodiscard]] bool theme_is_dark(gui::App& app);

} // namespace gfm_markdown_viewer
