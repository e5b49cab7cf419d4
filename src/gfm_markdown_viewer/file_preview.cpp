/*
 * Keeps one slot per render state and brings it up to date on each call: a finished parse is taken
 * in, a new version is read if no parse is running, and the slot's document is drawn.
 */
#include "gfm_markdown_viewer/file_preview.h"

#include "gfm_markdown_viewer/background_parse.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"

namespace gfm_markdown_viewer {
namespace {

void read_version(FilePreviewSlot& slot, MarkdownFileVersion version, const std::function<std::string()>& read_text)
{
    slot.read = version;
    auto text = std::make_shared<const std::string>(read_text());
    // The size is judged afresh on each read, so a file that shrinks below the cap shows again. In
    // the background branch `shown` is left alone, which keeps the previous version on screen.
    slot.too_large = text->size() > kMaxPreviewedMarkdownBytes;
    if (slot.too_large)
        slot.shown = nullptr;
    else if (text->size() <= kBackgroundParseBytes)
        slot.shown = parse_markdown_for_render(*text);
    else if (auto parsed = find_parsed_markdown(*text))
        slot.shown = std::move(*parsed);
    else
        slot.parsing = parse_in_background(std::move(text));
}

} // namespace

std::optional<gui::AnyElement> render_markdown_file_preview(MarkdownFileVersion version,
    const std::function<std::string()>& read_text, const MarkdownRenderOptions& options, gui::Window& window,
    gui::App& app)
{
    auto& kept = options.state.file_preview();
    if (!kept)
        kept = std::make_shared<FilePreviewSlot>();
    FilePreviewSlot& slot = *kept;
    // Must come before the version check: clearing the finished parse lets a version that waited
    // for it be read in this same call.
    if (slot.parsing && slot.parsing->document()) {
        slot.shown = *slot.parsing->document();
        slot.parsing.reset();
    }
    if (slot.read != version) {
        // Another file's text is never shown for this one, nor waited for.
        if (slot.read && slot.read->origin != version.origin) {
            slot.shown = nullptr;
            slot.parsing.reset();
        }
        if (!slot.parsing)
            read_version(slot, version, read_text);
    }
    if (slot.too_large)
        return std::nullopt;
    if (!slot.shown)
        return render_parse_loading_line(app);
    return render_parsed_markdown(slot.shown, options, window, app);
}

} // namespace gfm_markdown_viewer
