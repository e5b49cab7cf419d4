/*
 * Turns inline content that holds pictures into gui elements: rows of text and badges, pictures on
 * lines of their own, and table cells. Each picture's address is first resolved against the
 * document's base, then, for user attachments, looked up in a process-wide cache that a background
 * task fills. While that lookup runs the original address is used, and the windows are refreshed
 * when it ends. The list of pictures runs parallel to the list of inlines, so the layout code
 * indexes both with the same position.
 */
#include "gfm_markdown_viewer/image_render.h"

#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "gfm_markdown_viewer/github_host.h"
#include "gfm_markdown_viewer/image_fetch.h"
#include "gfm_markdown_viewer/render_blocks.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gfm_markdown_viewer/text_util.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/remote_image.h"
#include "gui/task.h"
#include "gui/url.h"
#include "kit/theme.h"
#include "platform/hash/stable_hasher.h"

namespace gfm_markdown_viewer {

namespace {

// User attachments resolved for the whole process: an address, none (failed), or absent
// from the map while nothing was asked yet. Pending ones hold an empty optional in
// `pending`.
struct AssetUrls {
    // Guards both maps, which the rendering code and the image pool touch. It is released while
    // the resolver runs.
    std::mutex mutex;
    // Entries stay for the life of the process, so a failed address is not asked for again.
    std::unordered_map<std::string, std::optional<std::string>> resolved;
    // Used as a set: the presence of the key is what counts, not the value.
    std::unordered_map<std::string, bool> pending;
};

AssetUrls& asset_urls()
{
    static AssetUrls urls;
    return urls;
}

// Keeps the first three path segments: a base path of /owner/repo/main/docs/ gives
// /owner/repo/main/ on the same host. None when the base has no path to read or fewer than three
// segments.
std::optional<std::string> repo_root_url(const std::string& base)
{
    auto path = gui::url_path(base);
    if (!path)
        return std::nullopt;
    std::vector<std::string_view> segments;
    std::string_view rest = *path;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        // Without a slash the position is npos, and substr then takes the whole rest.
        std::string_view segment = rest.substr(0, slash);
        // Leading, trailing and doubled slashes give empty segments, which must not count towards
        // the three.
        if (!segment.empty())
            segments.push_back(segment);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (segments.size() < 3)
        return std::nullopt;
    return gui::resolve_url(
        base, "/" + std::string(segments[0]) + "/" + std::string(segments[1]) + "/" + std::string(segments[2]) + "/");
}

std::string image_hash(const std::string& url, const std::optional<std::string>& link)
{
    platform::hash::StableHasher hasher;
    hasher.write_text(url);
    // The flag keeps a missing link apart from an empty one, which would otherwise add no marker
    // of its own.
    hasher.write_u64(link ? 1 : 0);
    if (link)
        hasher.write_text(*link);
    return platform::hash::to_hex(hasher.finish());
}

std::string alt_or(std::string_view alt, std::string_view fallback)
{
    std::string_view trimmed = trim_unicode(alt);
    return std::string(trimmed.empty() ? fallback : trimmed);
}

// Only http and https images are fetched; anything else shows its placeholder.
gui::ImageLoader image_loader(std::string url)
{
    // The refusal is a loader that reports an error at once, so the element shows its fallback and
    // no request is made.
    if (!is_fetchable_image_url(url))
        return [](gui::Window&, gui::App&) -> gui::ImageLoadState {
            return gui::ImageLoadError { "unsupported image address" };
        };
    return gui::remote_image(std::move(url));
}

gui::Img image_element(const std::string& url, const std::string& alt)
{
    // Loading and failure show the same badge. Each callback holds its own copy of the text
    // because it runs after this function has returned.
    return gui::img(image_loader(url)).loading([alt] { return render_badge_placeholder(alt); }).fallback([alt] {
        return render_badge_placeholder(alt);
    });
}

void apply_dimension(gui::Img& image, const std::optional<std::string>& text, bool width)
{
    // A size that does not parse is ignored, which leaves that side of the image to the layout.
    auto dimension = parse_markdown_image_dimension(text);
    if (!dimension)
        return;
    // "120px" becomes a length of 120 pixels, "50%" a relative length of 0.5.
    gui::Length length
        = dimension->unit == ImageDimension::Unit::Pixels ? gui::px(dimension->value) : gui::relative(dimension->value);
    if (width)
        image.w(length);
    else
        image.h(length);
}

gui::AnyElement attach_image_link_handler(gui::AnyElement element, const std::string& url,
    const std::optional<std::string>& link, const MarkdownImageRenderContext& context)
{
    // The id is derived from address and link rather than position, so it stays the same when
    // content before the image changes.
    gui::Div box = gui::div().id("markdown-inline-image-" + image_hash(url, link)).child(std::move(element));
    if (link && context.interactive) {
        // Copies the link and the handler, since the click comes long after the image data is
        // gone.
        box.cursor_pointer().on_click(
            [link = *link, on_link = context.on_link](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                // The document's own handler goes first; both a missing handler and an empty one
                // count as not handled. Only then is the link opened, and only if it is of an
                // openable kind.
                bool handled = on_link && *on_link && (*on_link)(link, window, app);
                if (!handled && is_openable_link(link))
                    app.open_url(link);
            });
    }
    return box;
}

MarkdownImageRenderContext image_context(const MarkdownRenderOptions& options, bool interactive, gui::App& app)
{
    // The values are given by position, so they must keep the order of the fields in
    // MarkdownImageRenderContext.
    return { options.on_link, options.image_base_url, options.asset_url_resolver, interactive,
        kit::Theme::of(app).is_dark() };
}

// Whether the image stands on a line of its own inside a row of prose.
bool is_block_image(const InlineImageData& image)
{
    // The mere presence of a size attribute decides, even if its text does not parse later.
    return image.width || image.height || is_github_user_attachment_url(image.url);
}

// The image at `url` at the width and height the document gives it, if any.
gui::Img sized_image_element(const std::string& url, const InlineImageData& image)
{
    gui::Img element = image_element(url, alt_or(image.alt, "image"));
    apply_dimension(element, image.width, true);
    apply_dimension(element, image.height, false);
    return element;
}

} // namespace

std::string resolve_markdown_image_url(std::string_view url, const std::optional<std::string>& base)
{
    std::string_view trimmed = trim_unicode(url);
    // Checked first, as a blank address would otherwise resolve to the base itself.
    if (trimmed.empty())
        return {};
    // Complete addresses skip the base altogether, so they work in documents without one.
    if (trimmed.starts_with("data:") || trimmed.starts_with("http://") || trimmed.starts_with("https://"))
        return std::string(trimmed);
    // This must precede the single-slash case below, which would take the host name for a
    // directory of the repository.
    if (trimmed.starts_with("//"))
        return "https:" + std::string(trimmed);
    if (!base || !gui::url_path(*base))
        return std::string(trimmed);
    if (trimmed.starts_with("/")) {
        if (auto root = repo_root_url(*base)) {
            std::string_view relative = trimmed;
            // With its slash the path would resolve from the host's root. Without it,
            // "/img/logo.svg" becomes "img/logo.svg" and lands below the repository root.
            while (relative.starts_with("/"))
                relative.remove_prefix(1);
            if (auto joined = gui::resolve_url(*root, relative))
                return *joined;
        }
    }
    // Also reached by a leading-slash address whose base has no repository root; it then resolves
    // against the host. If joining fails, the text stays as written.
    return gui::resolve_url(*base, trimmed).value_or(std::string(trimmed));
}

// Answers at once and does not wait for the lookup. The first call for an attachment starts a
// task; calls made while it runs get the original address; later ones get the outcome.
std::string MarkdownImageRenderContext::resolve_url(const InlineImageData& image) const
{
    std::string url = resolve_markdown_image_url(image.themed_url(dark), base_url);
    if (!is_github_user_attachment_url(url) || !asset_url_resolver)
        return url;
    AssetUrls& urls = asset_urls();
    {
        std::lock_guard lock(urls.mutex);
        // A stored failure holds no address and gives the original URL.
        if (auto found = urls.resolved.find(url); found != urls.resolved.end())
            return found->second.value_or(url);
        // The emplace both tests and claims: if the key was already there, another call has
        // started the lookup, and a redraw must not start a second.
        if (!urls.pending.emplace(url, true).second)
            return url;
    }
    // On the image pool: the resolver waits for the backend, and a document of many
    // pictures must not hold up the page's own requests. The windows are drawn again once
    // it answers, so the resolved address replaces the original.
    gui::spawn_image_load([url, resolver = asset_url_resolver] {
        // Runs without the lock, so rendering is not held up by a slow answer.
        std::optional<std::string> address = (*resolver)(url);
        AssetUrls& urls = asset_urls();
        std::lock_guard lock(urls.mutex);
        // Storing the result and clearing the pending mark happen under one lock. Between the two
        // a caller could otherwise find the address in neither map and ask again, if the order
        // were reversed.
        urls.resolved.insert_or_assign(url, std::move(address));
        urls.pending.erase(url);
    }).then([] {
          gui::App::current().refresh_windows();
      }).detach();
    return url;
}

gui::AnyElement render_badge_placeholder(std::string_view alt)
{
    // An 18 pixel high label, the same height as pictures in table cells, so a row keeps its
    // height when a badge arrives. A blank text reads "badge".
    return gui::h_flex()
        .h(gui::px(18))
        .p_x(gui::rems(0.5f))
        .rounded(gui::rems(0.25f))
        .bg(gui::hsla(220 / 360.f, 0.18f, 0.58f, 1))
        .text_size(gui::rems(0.75f))
        .text_color(gui::white())
        .whitespace_nowrap()
        .child(alt_or(alt, "badge"));
}

gui::AnyElement render_block_image(const InlineImageData& image, const MarkdownImageRenderContext& context)
{
    // Resolved once and used for the element, its id and the click handler, so all three agree
    // even if a lookup ends meanwhile.
    std::string url = context.resolve_url(image);
    gui::Img element = sized_image_element(url, image);
    // Caps the width at that of the container, whatever the document asks for.
    element.max_w(gui::relative(1));
    return gui::div()
        .id("markdown-inline-image-scroll-" + image_hash(url, image.link))
        .w_full()
        .items_start()
        .child(attach_image_link_handler(std::move(element), url, image.link, context));
}

gui::AnyElement render_inline_image(const InlineImageData& image, const MarkdownImageRenderContext& context)
{
    std::string url = context.resolve_url(image);
    // An address never fetched shows its placeholder for good, and then without an image
    // element around it: one box less to lay out and paint, and no loader asked at each
    // layout.
    if (!is_fetchable_image_url(url) && !image.width && !image.height)
        return attach_image_link_handler(
            render_badge_placeholder(alt_or(image.alt, "image")), url, image.link, context);
    // An unfetchable address with a size attribute also comes here: the element gives its
    // placeholder the size the document asks for.
    gui::Img element = sized_image_element(url, image);
    element.max_h(gui::px(420));
    return attach_image_link_handler(std::move(element), url, image.link, context);
}

// Must cut the cell exactly as render_table_cell_inlines does, since it predicts how many text
// elements that function makes. For text, image, text, text the answer is 2.
std::size_t table_cell_text_count(const Inlines& inlines)
{
    bool has_image
        = std::any_of(inlines.begin(), inlines.end(), [](const Inline& i) { return inline_contains_image(i); });
    // The renderer makes one text for a cell without pictures, even an empty one.
    if (!has_image)
        return 1;
    // One text per run of inlines between pictures.
    std::size_t texts = 0;
    bool pending = false;
    for (const Inline& node : inlines) {
        if (inline_image_data(node)) {
            // The flag adds 1 when a run of text ended at this picture and 0 when there was none,
            // as between two adjacent pictures.
            texts += pending;
            pending = false;
        } else {
            pending = true;
        }
    }
    // Counts the run after the last picture, if there is one.
    return texts + pending;
}

gui::AnyElement render_table_cell_inlines(
    const Inlines& inlines, const MarkdownRenderOptions& options, std::size_t column, gui::App& app, RenderIds& ids)
{
    // Every text run in a column after the first gets a tab as its copy separator; the first
    // column gets none.
    auto text = [&](const Inlines& run) -> gui::AnyElement {
        SelectableText element = render_inline_selectable_text(run, options, true, ids);
        if (column > 0)
            element.copy_separator("\t");
        return element;
    };
    bool has_image
        = std::any_of(inlines.begin(), inlines.end(), [](const Inline& i) { return inline_contains_image(i); });
    if (!has_image)
        return text(inlines);
    bool dark = kit::Theme::of(app).is_dark();
    gui::Div row = gui::h_flex().gap(gui::rems(0.25f));
    Inlines pending;
    for (const Inline& node : inlines) {
        auto data = inline_image_data(node);
        if (!data) {
            pending.push_back(node);
            continue;
        }
        // Text gathered so far goes in before the picture, which keeps the document's order.
        if (!pending.empty())
            row.child(text(pending)), pending.clear();
        // Cells resolve against the base only, without the attachment lookup, and set a fixed
        // height in place of the size attributes.
        std::string url = resolve_markdown_image_url(data->themed_url(dark), options.image_base_url);
        row.child(image_element(url, alt_or(data->alt, "image")).h(gui::px(18)));
    }
    // Text after the last picture is still waiting here.
    if (!pending.empty())
        row.child(text(pending));
    return row;
}

namespace {

// A row of prose and badges that wraps, as inline content does.
gui::Div wrapping_row(gui::Div div)
{
    return std::move(div).flex_row().flex_wrap().items_center().gap(gui::rems(0.25f));
}

// The picture of each inline, if it shows one, read once.
std::vector<std::optional<InlineImageData>> inline_images(std::span<const Inline> inlines)
{
    // One entry per inline, empty where there is no picture; the functions below rely on the equal
    // length.
    std::vector<std::optional<InlineImageData>> images;
    images.reserve(inlines.size());
    for (const Inline& node : inlines)
        images.push_back(inline_image_data(node));
    return images;
}

// Appends inlines [first, last), among which no hard break and no picture that stands on
// a line of its own, to `row`: the runs of prose between pictures as texts, the pictures
// as badges. Whether it appended anything.
bool append_row_items(gui::Div& row, std::span<const Inline> inlines,
    const std::vector<std::optional<InlineImageData>>& images, std::size_t first, std::size_t last,
    const MarkdownRenderOptions& options, const MarkdownImageRenderContext& context, RenderIds& ids)
{
    bool used = false;
    Inlines pending;
    // Does nothing for an empty run, so adjacent pictures leave no empty text between them.
    const auto flush = [&] {
        if (pending.empty())
            return;
        row.child(render_inline_selectable_text(pending, options, context.interactive, ids));
        used = true;
        pending.clear();
    };
    for (std::size_t i = first; i < last; ++i) {
        if (!images[i]) {
            pending.push_back(inlines[i]);
            continue;
        }
        flush();
        row.child(render_inline_image(*images[i], context));
        used = true;
    }
    // The loop flushes only at a picture, so a closing run of prose needs this call.
    flush();
    return used;
}

gui::AnyElement render_lines_with_images(std::span<const Inline> inlines,
    const std::vector<std::optional<InlineImageData>>& images, const MarkdownRenderOptions& options,
    const MarkdownImageRenderContext& context, RenderIds& ids)
{
    // A picture that is the entire content is shown as a block even without a size. The length is
    // tested first, so front() is not called on an empty list.
    if (inlines.size() == 1 && images.front())
        return render_block_image(*images.front(), context);
    gui::Div column = gui::v_flex().min_w(gui::px(0));
    bool added = false;
    std::size_t first = 0; // of the row being filled
    // Closes the row that covers [first, last). A row that received nothing is dropped, so a block
    // image at the start has no empty row above it. Callers move `first` on afterwards.
    const auto end_row = [&](std::size_t last) {
        gui::Div row = wrapping_row(gui::div().min_w(gui::px(0)));
        if (append_row_items(row, inlines, images, first, last, options, context, ids))
            column.child(std::move(row)), added = true;
    };
    for (std::size_t i = 0; i < inlines.size(); ++i) {
        if (inlines[i].as<Inline::LineBreak>()) {
            end_row(i);
            // A break adds a 14 pixel gap: text, break, text gives a row, a gap and a row, and two
            // breaks in succession give two gaps.
            column.child(gui::div().h(gui::px(14))), added = true;
            first = i + 1;
        } else if (images[i] && is_block_image(*images[i])) {
            // The prose before the picture must be closed first, or it would end up below it.
            end_row(i);
            column.child(render_block_image(*images[i], context)), added = true;
            first = i + 1;
        }
    }
    // The last row has no break to end it. When the content ended in a break or a block image, the
    // range is empty and nothing is added.
    end_row(inlines.size());
    // Only empty content gets here, and it yields a plain box without the column's layout.
    if (!added)
        return gui::div();
    return column;
}

// Whether the inlines are one row of prose and badges: no hard break, and no picture
// that stands on a line of its own (or alone).
bool is_one_row(std::span<const Inline> inlines, const std::vector<std::optional<InlineImageData>>& images)
{
    // The same exception as in render_lines_with_images: a lone picture is a block, so both must
    // change together.
    if (inlines.size() == 1 && images.front())
        return false;
    for (std::size_t i = 0; i < inlines.size(); ++i)
        if (inlines[i].as<Inline::LineBreak>() || (images[i] && is_block_image(*images[i])))
            return false;
    return true;
}

} // namespace

gui::AnyElement render_inline_with_images(
    const Inlines& inlines, const MarkdownRenderOptions& options, bool interactive, gui::App& app, RenderIds& ids)
{
    return render_lines_with_images(
        inlines, inline_images(inlines), options, image_context(options, interactive, app), ids);
}

gui::AnyElement render_inline_with_images_in(gui::Div frame, std::span<const Inline> inlines,
    const MarkdownRenderOptions& options, bool interactive, gui::App& app, RenderIds& ids)
{
    const MarkdownImageRenderContext context = image_context(options, interactive, app);
    // Read once and passed to whichever path is taken, which spares a second walk through nested
    // inlines.
    const auto images = inline_images(inlines);
    // Content of several lines needs a column of its own inside the frame.
    if (!is_one_row(inlines, images))
        return std::move(frame).child(render_lines_with_images(inlines, images, options, context, ids));
    // For a single row the frame itself becomes the row, which saves one nested box.
    gui::Div row = wrapping_row(std::move(frame));
    (void)append_row_items(row, inlines, images, 0, inlines.size(), options, context, ids);
    return row;
}

void ensure_markdown_image_fetcher(gui::App& app)
{
    // A fetcher already installed is kept, so repeated calls neither replace it nor create another
    // client.
    if (!gui::has_remote_image_fetcher(app))
        gui::install_remote_image_fetcher(app, make_markdown_image_fetcher());
}

} // namespace gfm_markdown_viewer
