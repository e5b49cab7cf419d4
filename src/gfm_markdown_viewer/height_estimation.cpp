/*
 * Estimates how tall parsed markdown will be when drawn, by counting characters into columns
 * instead of measuring fonts. The text and parsed-document entry points end in
 * estimate_blocks_height_px, which derives a Frame of widths from the columns and the nesting
 * depth, then adds up block_height and the gaps between blocks. Lists, quotes, open details and
 * containers call back into estimate_blocks_height_px, so the recursion follows the block tree and
 * builds a new Frame at every step. The functions for runs of items or rows share their helpers
 * with the whole-block path, which keeps a list or table measured in parts consistent with the
 * same block measured at once.
 */
#include "gfm_markdown_viewer/height_estimation.h"

#include "gfm_markdown_viewer/image.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/text_util.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gfm_markdown_viewer {
namespace {

constexpr float kCharWidth = 8.8f;
constexpr float kIndentPerLevel = 12.0f;
constexpr std::uint64_t kMinColumns = 8;
constexpr float kBlockGap = 8.0f;
constexpr float kHeadingExtraGap = 10.0f;
constexpr float kListItemGap = 4.0f;
constexpr float kMaxCodeBlockHeight = 400.0f;
constexpr float kMaxImageHeight = 420.0f;
constexpr float kBadgeHeight = 18.0f;
constexpr float kHardBreakGap = 14.0f;
// Turns a width into the height of a 16:9 box; 0.0625 is 1/16, so the factor is 0.5625 and 704 px
// of width give 396 px.
constexpr float kSixteenByNine = 9.0f * 0.0625f;

// Greedy word wrap of one line-feed-free piece.
std::uint64_t wrapped_piece_lines(std::string_view piece, std::uint64_t columns)
{
    // Holds the length of each word in code points, so a multi-byte character takes one column.
    std::vector<std::uint64_t> words;
    std::uint64_t current_word = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < piece.size();) {
        // ASCII without the decoder: a long paragraph is estimated a piece at a time, and
        // its whole text passes through here at its first frame.
        const auto byte = static_cast<unsigned char>(piece[pos]);
        bool space;
        if (byte < 0x80) {
            space = byte == ' ' || (byte >= '\t' && byte <= '\r');
            ++pos;
        } else {
            const auto decoded = decode_utf8(piece, pos);
            pos += decoded.length;
            space = is_unicode_whitespace(decoded.code_point);
        }
        if (space) {
            if (in_word)
                words.push_back(current_word);
            in_word = false;
            current_word = 0;
        } else {
            in_word = true;
            ++current_word;
        }
    }
    if (in_word)
        words.push_back(current_word);
    if (words.empty())
        return 1;

    // `finished` counts closed lines and `current` is the length of the open one. A `current` of 0
    // means no line is open, which keeps an exact fit from adding an empty line.
    std::uint64_t finished = 0;
    std::uint64_t current = 0;
    // A word longer than a line is cut into full lines, and its remainder stays open for the next
    // word. With 80 columns, 200 characters finish 2 lines and leave 40; 160 finish 2 and leave
    // nothing. The division needs `columns` to be at least 1, which estimate_text_lines ensures.
    const auto start_line_with = [&](std::uint64_t length) {
        if (length > columns) {
            finished += length / columns;
            current = length % columns;
        } else {
            current = length;
        }
    };
    start_line_with(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::uint64_t length = words[i];
        // The 1 is the space between the words. With 80 columns, eight 9-letter words take 79, and
        // a ninth would need 89 and so wraps.
        if (current != 0 && current + 1 + length <= columns) {
            current += 1 + length;
            continue;
        }
        if (current != 0)
            finished += 1;
        start_line_with(length);
    }
    return current != 0 ? finished + 1 : std::max<std::uint64_t>(finished, 1);
}

bool paragraph_has_images(const Inlines& inlines)
{
    return std::any_of(inlines.begin(), inlines.end(), [](const Inline& i) { return inline_contains_image(i); });
}

// The width-dependent quantities of one nesting level.
struct Frame {
    std::uint64_t columns; // N, as passed in
    std::uint64_t depth; // d
    float line_height; // L
    std::uint64_t effective; // R
    float content_width; // W
    float default_image_height; // D
};

// Rounds the indentation up to whole columns: depth 1 is 12 / 8.8, so 2 columns, and 80 columns
// become 78. The comparison before the subtraction keeps the unsigned value from wrapping around,
// and kMinColumns keeps deep nesting from leaving no width at all.
Frame make_frame(std::uint64_t columns, std::uint64_t depth, float line_height)
{
    const auto indent_columns = static_cast<std::uint64_t>(std::ceil(double(depth) * kIndentPerLevel / kCharWidth));
    const std::uint64_t reduced = columns > indent_columns ? columns - indent_columns : 0;
    const std::uint64_t effective = std::max(kMinColumns, reduced);
    const float content_width = std::max(float(effective) * kCharWidth, std::max(line_height, 1.0f));
    return { columns, depth, line_height, effective, content_width, content_width * kSixteenByNine };
}

// Pixel sizes come first: both scale down together to the content width, a lone height is taken as
// it is, and a lone width implies 16:9. In a 704 px frame, 1000x500 becomes 352 high and a width
// of 400 gives 225.
float image_height(const InlineImageData& image, const Frame& frame)
{
    const auto width = parse_markdown_image_dimension(image.width);
    const auto height = parse_markdown_image_dimension(image.height);
    const auto pixels = [](const std::optional<ImageDimension>& d) -> std::optional<float> {
        // Raising the value to 1 keeps the division by the width below from dividing by zero.
        if (d && d->unit == ImageDimension::Unit::Pixels)
            return std::max(d->value, 1.0f);
        return std::nullopt;
    };
    const auto w = pixels(width);
    const auto h = pixels(height);
    float result;
    if (w && h)
        result = std::min(frame.content_width, *w) / *w * *h;
    else if (h)
        result = *h;
    else if (w)
        result = std::min(frame.content_width, *w) * kSixteenByNine;
    else if (image.width || image.height)
        result = frame.default_image_height;
    else
        result = is_github_user_attachment_url(image.url) ? frame.default_image_height : kBadgeHeight;
    // The upper cap is applied last, so it wins even over a line height above 420.
    return std::min(std::max(result, std::max(frame.line_height, 1.0f)), kMaxImageHeight);
}

float text_run_height(const Inlines& run, const Frame& frame)
{
    return float(estimate_inline_lines(run, frame.effective)) * frame.line_height;
}

// Stacks the lines of one piece between hard breaks. `stacked` holds the closed part and
// `current_line` the tallest thing on the open line. Text, an image 100 high and text again, with
// 20 px lines, give 20 + 100 + 20.
float piece_height(const Inlines& piece, const Frame& frame)
{
    if (piece.empty())
        return frame.line_height;
    float stacked = 0;
    float current_line = 0;
    Inlines run;
    // Neighbouring text inlines are measured together, because words wrap across their borders;
    // measuring them one by one would count at least a line for each.
    const auto fold_run = [&] {
        if (run.empty())
            return;
        current_line = std::max(current_line, text_run_height(run, frame));
        run.clear();
    };
    for (const auto& inline_node : piece) {
        const auto data = inline_image_data(inline_node);
        if (!data) {
            run.push_back(inline_node);
            continue;
        }
        // The text before the image has to be folded first, so that its height is in
        // `current_line` when a sized image closes that line.
        fold_run();
        const float h = image_height(*data, frame);
        // Sized images and attachments stand on a line of their own; others flow.
        if (data->width || data->height || is_github_user_attachment_url(data->url)) {
            stacked += current_line + h;
            current_line = 0;
        } else {
            current_line = std::max(current_line, h);
        }
    }
    // Text after the last image is still waiting in `run` here and would otherwise be lost.
    fold_run();
    return std::max(stacked + current_line, frame.line_height);
}

float paragraph_with_images_height(const Inlines& inlines, const Frame& frame)
{
    if (inlines.size() == 1)
        if (const auto data = inline_image_data(inlines.front()))
            return image_height(*data, frame);
    // Breaks side by side yield empty pieces, which piece_height counts as one line, with 14 px
    // between neighbouring pieces.
    const auto pieces = split_inlines_by_hard_breaks(inlines);
    float sum = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        sum += (i > 0 ? kHardBreakGap : 0.0f) + piece_height(pieces[i], frame);
    return std::max(sum, frame.line_height);
}

float heading_scale(std::uint8_t level)
{
    switch (level) {
    case 1:
        return 1.35f;
    case 2:
        return 1.2f;
    case 3:
        return 1.05f;
    default:
        return 1.0f;
    }
}

// A final line feed ends the last line and does not start another: "a\nb" and "a\nb\n" both count
// 2.
std::uint64_t code_line_count(std::string_view code)
{
    if (code.empty())
        return 0;
    auto count = static_cast<std::uint64_t>(std::count(code.begin(), code.end(), '\n'));
    return code.back() == '\n' ? count : count + 1;
}

// Cell text is taken as one line whatever its length, and an image in a cell counts as a badge, so
// it raises the row only when lines are lower than 18 px.
float row_base_height(const TableRow& row, float line_height)
{
    const bool has_image
        = std::any_of(row.begin(), row.end(), [](const TableCell& cell) { return paragraph_has_images(cell); });
    return has_image ? std::max(line_height, kBadgeHeight) : line_height;
}

// Fixed extras are 18 px for the header and 17 px per row, so with 20 px lines a header and two
// rows make 38 + 37 + 37 = 112. `last` may lie past the end.
float table_rows_height(
    const Block::Table& table, std::size_t first, std::size_t last, bool with_header, float line_height)
{
    float sum = with_header ? row_base_height(table.header, line_height) + 16 + 2 : 0;
    for (std::size_t r = first; r < std::min(last, table.rows.size()); ++r)
        sum += row_base_height(table.rows[r], line_height) + 16 + 1;
    return sum;
}

float table_height(const Block::Table& table, float line_height)
{
    return std::max(table_rows_height(table, 0, table.rows.size(), true, line_height), line_height);
}

// The gap goes between items of the range and not before its first one, so a caller adding up runs
// must add 4 px between them.
float list_items_height(const Block::List& list, std::size_t first, std::size_t last, const Frame& frame)
{
    // Items give up 4 columns on top of the indentation for the deeper level: 80 become 76 here,
    // and make_frame at depth 1 leaves 74.
    const std::uint64_t item_columns
        = std::max<std::uint64_t>(frame.effective > 4 ? frame.effective - 4 : 0, kMinColumns);
    float sum = 0;
    for (std::size_t i = first; i < std::min(last, list.items.size()); ++i)
        sum += (i > first ? kListItemGap : 0.0f)
            + estimate_blocks_height_px(list.blocks_of(i), item_columns, frame.depth + 1, frame.line_height);
    return sum;
}

float list_height(const Block::List& list, const Frame& frame)
{
    if (list.items.empty())
        return frame.line_height;
    return std::max(list_items_height(list, 0, list.items.size(), frame), frame.line_height);
}

// Leaves out the gap before the block and sets no general minimum, so a thematic break stays 1 px;
// estimate_blocks_height_px adds the gaps and raises the total to one line.
float block_height(const Block& block, const Frame& frame)
{
    const float L = frame.line_height;
    if (const auto* paragraph = block.as<Block::Paragraph>()) {
        if (paragraph_has_images(paragraph->inlines))
            return paragraph_with_images_height(paragraph->inlines, frame);
        return float(estimate_inline_lines(paragraph->inlines, frame.effective)) * L;
    }
    if (const auto* heading = block.as<Block::Heading>())
        return float(estimate_inline_lines(heading->inlines, frame.effective)) * L * heading_scale(heading->level);
    if (const auto* list = block.as<Block::List>())
        return list_height(*list, frame);
    if (const auto* code = block.as<Block::CodeBlock>()) {
        // An empty code block still counts as one line. Three lines of 20 px give 57 + 18 = 75.
        const auto lines = std::max<std::uint64_t>(code_line_count(code->code), 1);
        return std::min(float(lines) * L * 0.95f + 18.0f, kMaxCodeBlockHeight);
    }
    // Passes on the columns without this level's indentation taken off, because make_frame
    // subtracts the whole indentation for the new depth.
    if (const auto* quote = block.as<Block::BlockQuote>())
        return estimate_blocks_height_px(quote->blocks, frame.columns, frame.depth + 1, L);
    if (block.as<Block::ThematicBreak>())
        return 1.0f;
    if (const auto* table = block.as<Block::Table>())
        return table_height(*table, L);
    if (const auto* details = block.as<Block::Details>()) {
        const std::uint64_t summary_columns
            = std::max<std::uint64_t>(frame.effective > 3 ? frame.effective - 3 : 0, kMinColumns);
        float height = float(estimate_inline_lines(details->summary, summary_columns)) * L;
        // A closed block counts its summary alone; the body and the gap above it are added only
        // when it is open.
        if (details->open)
            height += kBlockGap + estimate_blocks_height_px(details->body, frame.columns, frame.depth + 1, L);
        return height;
    }
    // The last remaining kind: std::get throws for any other, so a new block kind needs a branch
    // above. A container adds no depth and no height of its own.
    const auto& container = std::get<Block::Container>(block.node);
    return estimate_blocks_height_px(container.blocks, frame.columns, frame.depth, L);
}

} // namespace

std::uint64_t estimate_inline_lines(const Inlines& inlines, std::uint64_t columns)
{
    return estimate_text_lines(inline_to_plain_text(inlines), columns);
}

std::uint64_t estimate_text_lines(std::string_view text, std::uint64_t columns)
{
    if (text.empty())
        return 1;
    // Guards the division in wrapped_piece_lines against zero columns.
    columns = std::max<std::uint64_t>(columns, 1);
    std::uint64_t total = 0;
    std::size_t start = 0;
    // Runs once more after the last line feed, so "a\n" has two pieces and counts 2 lines.
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view piece
            = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        total += wrapped_piece_lines(piece, columns);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return std::max<std::uint64_t>(total, 1);
}

float estimate_wrapped_inlines_height_px(
    std::span<const Inline> inlines, std::uint64_t columns, std::uint64_t depth, float line_height)
{
    constexpr float kBadgeWidth = 84.0f;
    constexpr float kRowGap = 4.0f;
    const Frame frame = make_frame(columns, depth, line_height);
    const float row = std::max(line_height, kBadgeHeight);
    float height = 0;
    float width = 0; // of the current line
    // Closes the current line by dividing its total width by the content width, without regard to
    // words. Nine badges are 756 px, which in 704 px take 2 rows: 44 px high with 20 px lines.
    auto line_feed = [&] {
        const float lines = std::max(1.0f, std::ceil(width / frame.content_width));
        height += lines * row + (lines - 1) * kRowGap;
        width = 0;
    };
    for (const Inline& node : inlines) {
        if (node.as<Inline::LineBreak>()) {
            line_feed();
            height += kHardBreakGap;
        } else if (const auto image = inline_image_data(node)) {
            width += kBadgeWidth;
        } else {
            width += float(inline_to_plain_text(Inlines { node }).size()) * kCharWidth;
        }
    }
    // Closes the line still open at the end; for empty input this gives one row.
    line_feed();
    return height;
}

float estimate_prose_piece_height_px(
    const Block& block, std::string_view text, std::uint64_t columns, std::uint64_t depth, float line_height)
{
    const Frame frame = make_frame(columns, depth, line_height);
    // The block only supplies the heading scale; the text to wrap comes from `text`.
    const auto* heading = block.as<Block::Heading>();
    return float(estimate_text_lines(text, frame.effective)) * line_height
        * (heading ? heading_scale(heading->level) : 1.0f);
}

float estimate_blocks_height_px(
    std::span<const Block> blocks, std::uint64_t columns, std::uint64_t depth, float line_height)
{
    if (blocks.empty())
        return line_height;
    const Frame frame = make_frame(columns, depth, line_height);
    float sum = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // The first block gets no gap, even if it is a heading. A later heading gets 8 + 10 = 18
        // px above it.
        if (i > 0) {
            sum += kBlockGap;
            if (blocks[i].as<Block::Heading>())
                sum += kHeadingExtraGap;
        }
        sum += block_height(blocks[i], frame);
    }
    return std::max(sum, line_height);
}

float estimate_block_height_px(const Block& block, std::uint64_t columns, std::uint64_t depth, float line_height)
{
    return block_height(block, make_frame(columns, depth, line_height));
}

float estimate_list_items_height_px(const Block::List& list, std::size_t first, std::size_t last, std::uint64_t columns,
    std::uint64_t depth, float line_height)
{
    return list_items_height(list, first, last, make_frame(columns, depth, line_height));
}

float estimate_table_rows_height_px(const Block::Table& table, std::size_t first, std::size_t last, float line_height)
{
    // Only the run starting at row 0 includes the header, so adding up consecutive runs counts it
    // once.
    return table_rows_height(table, first, last, first == 0, line_height);
}

float estimate_parsed_markdown_height_px(const ParsedDocument& document, float line_height, std::uint64_t columns)
{
    // Stands in for a null document, which is then one line high.
    static const Blocks kEmpty;
    return estimate_blocks_height_px(
        document ? *document : kEmpty, std::max(columns, kMinColumns), 0, std::max(line_height, 1.0f));
}

float estimate_markdown_height_px(std::string_view text, float line_height, std::uint64_t columns)
{
    return estimate_parsed_markdown_height_px(parse_markdown_for_render(text), line_height, columns);
}

float estimate_github_code_reference_preview_height_px(std::uint64_t line_count, float line_height)
{
    const float n = float(std::max<std::uint64_t>(line_count, 1));
    const float L = std::max(line_height, 1.0f);
    // Only the code lines, with 2 px between them, fall under the 400 px cap. At 20 px a line, 3
    // lines give 91 + 64 = 155, and 100 lines stop at 491.
    return 2 * L + 32 + 16 + 3 + std::min(n * L + 2 * (n - 1), kMaxCodeBlockHeight);
}

float estimate_code_reference_preview_min_content_width_px(const GithubCodeReferencePreview& preview)
{
    const auto digits = [](std::uint64_t n) {
        std::uint64_t count = 1;
        while (n >= 10) {
            n /= 10;
            ++count;
        }
        return count;
    };
    std::uint64_t widest = digits(preview.start_line);
    if (!preview.lines.empty()) {
        widest = 0;
        for (std::size_t i = 0; i < preview.lines.size(); ++i)
            widest = std::max(widest, digits(preview.start_line + i) + count_chars(preview.lines[i]) + 2);
    }
    return 8.0f * float(widest) + 8.0f;
}

} // namespace gfm_markdown_viewer
