#pragma once

// A Markdown file shown rendered beside its editor. The page names the version of the text
// it shows, so the text is copied out and parsed only when it changed: an unchanged file
// costs a frame nothing but its drawing. A text up to `kBackgroundParseBytes` is parsed at
// once, a longer one on the background pool: until its first parse lands the preview shows
// the loading line a long body shows, and after an edit the previous version stays on
// screen until the new one is parsed. While one parse runs, newer versions wait for it, so
// typing in a long file queues one parse, not one per key. UI thread only.
//
//   const editor::Document& document = editor.read(cx).document();
//   auto preview = render_markdown_file_preview({ document.text_origin(), document.text_version() },
//       [&] { return document.slice_to_string(0, document.len()); }, options, window, cx);
//   if (!preview) … // over kMaxPreviewedMarkdownBytes

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gfm_markdown_viewer/render_options.h"
#include "gui/element.h"

namespace gfm_markdown_viewer {

// Which text a preview shows: `version` changes with every change of the text and no two
// texts share one; texts of one `origin` are edits of one another (another origin, as
// another file, never shows the previous text while it parses).
struct MarkdownFileVersion {
    std::uint64_t origin = 0;
    std::uint64_t version = 0;
    bool operator==(const MarkdownFileVersion&) const = default;
};

// The preview of the text `version` names, kept in `options.state` between frames: its
// rendered document, or the loading line. `read_text` gives that text; it is called only
// for a version not read before. None when the text is over `kMaxPreviewedMarkdownBytes`,
// for the page to say that it is too large.
[[nodiscard]] std::optional<gui::AnyElement> render_markdown_file_preview(MarkdownFileVersion version,
    const std::function<std::string()>& read_text, const MarkdownRenderOptions& options, gui::Window& window,
    gui::App& app);

// What a state's preview holds between frames.
struct FilePreviewSlot {
    std::optional<MarkdownFileVersion> read; // the version whose text was read last
    bool too_large = false;
    ParsedDocument shown; // the newest parsed version of the origin read last
    std::shared_ptr<const class BackgroundParse> parsing; // of `read`, while it runs
};

} // namespace gfm_markdown_viewer
