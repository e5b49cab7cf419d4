#pragma once

// Parses too long for a frame, run on the background pool. A text is parsed once however
// many callers ask for it while the parse runs; its document then goes into the parsed-
// document cache (parsed_cache.h) and every window is drawn again. Meanwhile callers show
// `render_parse_loading_line`. UI thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gfm_markdown_viewer/types.h"
#include "gui/element.h"

namespace gfm_markdown_viewer {

class BackgroundParse {
public:
    // The document, from the first frame after the parse landed; none before.
    [[nodiscard]] const std::optional<ParsedDocument>& document() const { return document_; }
    [[nodiscard]] const std::string& text() const { return *text_; }

private:
    friend std::shared_ptr<const BackgroundParse> parse_in_background(std::shared_ptr<const std::string> text);
    explicit BackgroundParse(std::shared_ptr<const std::string> text)
        : text_(std::move(text))
    {
    }
    std::shared_ptr<const std::string> text_;
    std::optional<ParsedDocument> document_;
};

// The parse of `text` under way, or started now (then with a copy of the text).
std::shared_ptr<const BackgroundParse> parse_in_background(std::shared_ptr<const std::string> text);
std::shared_ptr<const BackgroundParse> parse_in_background(std::string_view text);

// What shows in place of a document while it parses.
[[nodiscard]] gui::AnyElement render_parse_loading_line(gui::App& app);

} // namespace gfm_markdown_viewer
