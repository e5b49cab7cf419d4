#include "gfm_markdown_viewer/parse_pieces.h"

#include "gfm_markdown_viewer/cmark_arena.h"
#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/parse_budget.h"
#include "gfm_markdown_viewer/parse_cmark.h"
#include "gfm_markdown_viewer/parse_table_bound.h"
#include "gfm_markdown_viewer/parse_tree.h"
#include "gfm_markdown_viewer/text_util.h"

#include "platform/base/work_pool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <thread>
#include <utility>
#include <vector>

namespace gfm_markdown_viewer {
namespace {

// The line at the start of `text` as the parser reads lines: a line feed, a carriage
// return and line feed, or a lone carriage return ends one.
struct LineExtent {
    std::size_t content = 0;
    std::size_t ending = 0;
};

LineExtent first_line_extent(std::string_view text)
{
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    if (end == text.size())
        return { end, 0 };
    return { end, text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2u : 1u };
}

// A line that opens or closes a fenced code block as the parser reads one at the top
// level: at most three spaces before a run of three or more backticks or tildes (an
// opening run of backticks has none in what follows it; a closing run only white space).
struct TopLevelFence {
    char character = 0;
    std::size_t length = 0;

    void update(std::string_view line)
    {
        const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
        if (indent > 3 || indent == line.size() || (line[indent] != '`' && line[indent] != '~'))
            return;
        const char c = line[indent];
        const std::size_t run = std::min(line.find_first_not_of(c, indent), line.size()) - indent;
        if (run < 3)
            return;
        const std::string_view rest = line.substr(indent + run);
        if (character == 0) {
            if (c == '`' && rest.find('`') != std::string_view::npos)
                return;
            character = c, length = run;
        } else if (c == character && run >= length && rest.find_first_not_of(" \t") == std::string_view::npos) {
            character = 0, length = 0;
        }
    }
    bool open() const { return character != 0; }
};

// Raw HTML the parser keeps open across blank lines: a comment, a script, pre, style or
// textarea element, a processing instruction, a declaration, a CDATA section. Tracked from
// any line that holds one, which may see more of them than the parser does.
struct OpenRawHtml {
    std::string_view until;

    void update(std::string_view line)
    {
        static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
            { "<!--", "-->" },
            { "<script", "</script>" },
            { "<pre", "</pre>" },
            { "<style", "</style>" },
            { "<textarea", "</textarea>" },
            { "<?", "?>" },
            { "<![cdata[", "]]>" },
            { "<!", ">" },
        };
        std::size_t at = 0;
        for (;;) {
            if (!until.empty()) {
                const std::size_t end = find_ignoring_ascii_case(line, until, at);
                if (end == std::string_view::npos)
                    return;
                at = end + until.size();
                until = {};
            }
            // The earliest opener; of two at one place, the one listed first.
            std::size_t first = std::string_view::npos;
            for (const auto& [opener, closer] : kKinds)
                if (const std::size_t found = find_ignoring_ascii_case(line, opener, at); found < first)
                    first = found, until = closer;
            if (first == std::string_view::npos)
                return;
            at = first + 2;
        }
    }
    bool open() const { return !until.empty(); }
};

std::size_t count_ignoring_ascii_case(std::string_view line, std::string_view needle)
{
    std::size_t count = 0;
    for (std::size_t at = find_ignoring_ascii_case(line, needle); at != std::string_view::npos;
         at = find_ignoring_ascii_case(line, needle, at + needle.size()))
        ++count;
    return count;
}

bool is_blank_line(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// An ATX heading at the first column: it ends every open block but a fenced code block
// or raw HTML, and nothing that follows it continues what came before.
bool is_unindented_heading(std::string_view line)
{
    const std::size_t run = std::min(line.find_first_not_of('#'), line.size());
    return run >= 1 && run <= 6 && (run == line.size() || line[run] == ' ' || line[run] == '\t');
}

} // namespace

std::vector<std::string_view> independent_pieces(std::string_view text, std::size_t count)
{
    // A link reference definition serves the whole text, wherever it stands.
    if (count < 2 || text.find("]:") != std::string_view::npos)
        return { text };
    const std::size_t target = text.size() / count;
    std::vector<std::string_view> pieces;
    std::size_t piece_start = 0;
    TopLevelFence fence;
    FenceState details_fence; // as the details pre-pass reads fences
    OpenRawHtml raw;
    std::ptrdiff_t divs = 0, details = 0;
    bool after_blank = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const LineExtent extent = first_line_extent(text.substr(pos));
        const std::string_view line = text.substr(pos, extent.content);
        // Centred div groups and details blocks span their tags: cut only where every one
        // seen has closed.
        if (pos - piece_start >= target && pieces.size() + 1 < count && after_blank && !fence.open()
            && !details_fence.is_open() && !raw.open() && divs == 0 && details == 0 && is_unindented_heading(line)) {
            pieces.push_back(text.substr(piece_start, pos - piece_start));
            piece_start = pos;
        }
        fence.update(line);
        update_fence_state(line, details_fence);
        if (!fence.open() && !details_fence.is_open()) {
            raw.update(line);
            divs += std::ptrdiff_t(count_ignoring_ascii_case(line, "<div"))
                - std::ptrdiff_t(count_ignoring_ascii_case(line, "</div"));
            details += std::ptrdiff_t(count_ignoring_ascii_case(line, "<details"))
                - std::ptrdiff_t(count_ignoring_ascii_case(line, "</details"));
        }
        after_blank = is_blank_line(line);
        pos += extent.content + extent.ending;
    }
    pieces.push_back(text.substr(piece_start));
    return pieces;
}

namespace {

// Pieces converted at once: one a processor, up to 4. Read from the system once, for
// the first text long enough to be cut.
std::size_t machine_piece_count()
{
    static const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    return count;
}

// How many lines the parser counts in `text`, which ends with a line ending.
int line_count(std::string_view text)
{
    int lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        ++lines;
    // A carriage return with no line feed after it ends a line of its own.
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
        lines += at + 1 == text.size() || text[at + 1] != '\n';
    return lines;
}

// Whether the parser took line `line`, the last of its text, for a heading at the top
// level of `document`; the heading leaves the tree when it did.
bool take_heading_on_line(cmark_node* document, int line)
{
    cmark_node* last = cmark_node_last_child(document);
    if (!last || cmark_node_get_type(last) != CMARK_NODE_HEADING || cmark_node_get_start_line(last) != line)
        return false;
    cmark_node_unlink(last);
    return true;
}

// The tree of `piece`, a piece of a longer markdown text, when its blocks are those that
// converting the longer text whole gives for it and fit in `budget` (then counted there).
// `next_line` is the line that follows the piece there (none after the last piece), and
// the piece is parsed with it: the cut before that line holds where the parser takes the
// line for a heading at the top level, since such a heading closes every block open before
// it and leaves the parser as a new parser is after reading the line alone, so that the
// next piece parses on its own as it does in the whole. None where the cut does not hold,
// a centred group runs across it, a table would be held to its bound (which depends on the
// text it is counted in) or the piece does not fit.
cmark_node* parse_piece(std::string_view piece, std::string_view next_line, ParseBudget& budget)
{
    assert(next_line.empty() || next_line.data() == piece.data() + piece.size());
    const std::string_view text(piece.data(), piece.size() + next_line.size());
    if (bound_table_cells(text))
        return nullptr;
    const std::size_t room = room_left(budget);
    cmark_node* document = parse_commonmark(text, room);
    if (!document || (!next_line.empty() && !take_heading_on_line(document, line_count(piece) + 1)))
        return nullptr;
    if (!next_line.empty() && !groups_closed(document))
        return nullptr;
    const auto model = estimate_model_within(document, room);
    if (!model || cmark_arena_bytes() + *model > room)
        return nullptr;
    budget.model += *model;
    return document;
}

std::atomic<std::uint64_t> texts_converted_in_pieces { 0 };

// The first line of `text` with its line ending.
std::string_view first_line(std::string_view text)
{
    const LineExtent extent = first_line_extent(text);
    return text.substr(0, extent.content + extent.ending);
}

} // namespace

bool append_markdown_in_pieces(Blocks& out, std::string_view text, const PieceRule& rule)
{
    ParseBudget& budget = *current_budget;
    if (text.size() < rule.from_bytes || budget.left_out > 0)
        return false;
    const std::size_t count = std::min(rule.count > 0 ? rule.count : machine_piece_count(),
        text.size() / std::max<std::size_t>(rule.min_piece_bytes, 1));
    if (count < 2)
        return false;
    const std::vector<std::string_view> pieces = independent_pieces(text, count);
    if (pieces.size() < 2 || bound_table_cells(text))
        return false;
    // Shares a tenth short of the room: pieces that fit in them leave the whole room to spare.
    const std::size_t room = room_left(budget);
    // Every piece is parsed, and a piece is converted only once every piece was parsed and
    // holds, so that an attempt that fails leaves no blocks behind, only the parsers'
    // memory, which this thread reuses. A piece's tree waits in the piece's own arena
    // between the two, as its parse and its conversion may run on two threads.
    struct Converted {
        CmarkArena arena;
        cmark_node* document = nullptr;
        Blocks blocks;
        ParseBudget budget;
        bool held = false;
    };
    std::vector<Converted> converted(pieces.size());
    run_parts(platform::PartsPool::Compute, pieces.size(), pieces.size(), [&](std::size_t i) {
        Converted& piece = converted[i];
        piece.budget.limit = std::size_t(double(room) * 0.9 * double(pieces[i].size()) / double(text.size()));
        const std::string_view next_line = i + 1 < pieces.size() ? first_line(pieces[i + 1]) : std::string_view();
        const UseCmarkArena use(piece.arena);
        try {
            piece.document = parse_piece(pieces[i], next_line, piece.budget);
        } catch (...) {
            piece.document = nullptr;
        }
    });
    if (std::ranges::all_of(converted, [](const Converted& piece) { return piece.document != nullptr; })) {
        run_parts(platform::PartsPool::Compute, pieces.size(), pieces.size(), [&](std::size_t i) {
            Converted& piece = converted[i];
            const UseCmarkArena use(piece.arena);
            ParseBudget* const outer = std::exchange(current_budget, &piece.budget);
            try {
                append_tree(piece.blocks, piece.document, pieces[i], 0);
                // Raw HTML parsed again (details, centred groups) may not fit in the
                // piece's share, where it would in the whole.
                piece.held = piece.budget.left_out == 0;
            } catch (...) {
                piece.held = false;
            }
            current_budget = outer;
        });
    }
    for (Converted& piece : converted) {
        try {
            adopt_cmark_arena_slabs(piece.arena.hand_over());
        } catch (...) {
            // Then the piece's arena frees them as it goes.
        }
    }
    if (!std::ranges::all_of(converted, &Converted::held))
        return false;
    ++texts_converted_in_pieces;
    for (Converted& piece : converted) {
        budget.model += piece.budget.model;
        out.insert(
            out.end(), std::make_move_iterator(piece.blocks.begin()), std::make_move_iterator(piece.blocks.end()));
    }
    return true;
}

std::uint64_t markdown_texts_converted_in_pieces()
{
    return texts_converted_in_pieces;
}

} // namespace gfm_markdown_viewer
