/*
 * Keeps a list of running parses keyed by their full text, so that a repeated request joins the
 * parse already under way. A request looks in the list, adds an entry if there is none and spawns
 * the work; the continuation stores the document, removes the entry and refreshes the windows. The
 * list is unlocked, which is why lookups and removal must stay on one thread.
 */
#include "gfm_markdown_viewer/background_parse.h"

#include <algorithm>
#include <vector>

#include "gfm_markdown_viewer/parsed_cache.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/task.h"
#include "kit/theme.h"

namespace gfm_markdown_viewer {
namespace {

// The parses under way; the UI thread alone uses this.
std::vector<std::shared_ptr<BackgroundParse>>& running()
{
    static std::vector<std::shared_ptr<BackgroundParse>> parses;
    return parses;
}

std::shared_ptr<BackgroundParse> find_running(std::string_view text)
{
    auto& parses = running();
    const auto found = std::ranges::find_if(parses, [&](const auto& parse) { return parse->text() == text; });
    return found == parses.end() ? nullptr : *found;
}

} // namespace

std::shared_ptr<const BackgroundParse> parse_in_background(std::string_view text)
{
    // Looking before copying means that joining a running parse costs no copy of the text.
    if (auto parse = find_running(text))
        return parse;
    return parse_in_background(std::make_shared<const std::string>(text));
}

std::shared_ptr<const BackgroundParse> parse_in_background(std::shared_ptr<const std::string> text)
{
    if (auto parse = find_running(*text))
        return parse;
    auto& parses = running();
    // `std::make_shared` could not reach the private constructor, which is open to this overload
    // as a friend. The argument is moved from here, so the code below reads `parse->text_`.
    std::shared_ptr<BackgroundParse> parse(new BackgroundParse(std::move(text)));
    parses.push_back(parse);
    // The job holds only the shared text and never touches the `BackgroundParse`, whose document
    // is written in the continuation.
    gui::spawn_background([text = parse->text_] { return parse_markdown_for_render(*text); })
        .then([parse](ParsedDocument document) {
            parse->document_ = std::move(document);
            std::erase(running(), parse);
            gui::App::current().refresh_windows();
        })
        .detach();
    return parse;
}

gui::AnyElement render_parse_loading_line(gui::App& app)
{
    return gui::div()
        .text_size(gui::rems(0.875f))
        .text_color(kit::Theme::of(app).colors.muted_foreground)
        .child(std::string("Loading\xE2\x80\xA6"));
}

} // namespace gfm_markdown_viewer
