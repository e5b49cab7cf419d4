/*
 * Keeps a text as a binary tree of small chunks in reading order, balanced by pseudo-random
 * priorities, so a position is found by comparing it with subtree totals on the way down. Small
 * edits change one chunk in place through edit_chunk; larger ones cut the tree with split and join
 * it with merge, and both refresh the totals on the way back up. Positions are counted in
 * characters and converted to bytes inside a chunk. Breaks are counted chunk by chunk, which is
 * right only while no CR LF pair lies across two chunks, so insert and remove finish with
 * join_split_pair.
 */
#include "buffer/rope.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace buffer {

namespace {

// Chunks grow to this size before they split; texts are cut into chunks of half of it.
constexpr std::size_t kMaxChunkBytes = 1024;
// Building at half the limit leaves each new chunk room for small inserts before it has to be cut.
constexpr std::size_t kBuildChunkBytes = kMaxChunkBytes / 2;

// In UTF-8 every byte of the form 10xxxxxx continues a character, so counting the other bytes
// counts characters.
bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the line break at byte `i` of `text`, 0 when none starts there.
std::size_t break_length(std::string_view text, std::size_t i)
{
    auto c = static_cast<unsigned char>(text[i]);
    // A CR at the very end of `text` counts as a break by itself, even if the next chunk starts
    // with LF. The pair would then be counted twice, so it must stay in one chunk.
    if (c == '\r')
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f')
        return 1;
    // C2 85 encodes U+0085. The same first byte also starts ordinary characters, such as C2 A9,
    // and these give 0.
    if (c == 0xC2)
        return i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85 ? 2 : 0;
    // E2 80 A8 and E2 80 A9 encode the line and paragraph separators, U+2028 and U+2029.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        auto last = static_cast<unsigned char>(text[i + 2]);
        return last == 0xA8 || last == 0xA9 ? 3 : 0;
    }
    return 0;
}

// Bytes that can start a line break, so that scans test one table entry per byte and
// call break_length only on these.
constexpr auto kBreakLead = [] {
    // Must list every first byte that break_length accepts. count_breaks does not use the table,
    // so a byte missing here would make the chunk totals disagree with the scans that look for the
    // breaks.
    std::array<bool, 256> table {};
    for (int c : { 0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2 })
        table[c] = true;
    return table;
}();

// Multiplying this by a small number repeats that number in all eight bytes of a word.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// memcpy allows any alignment. Eight bytes must remain from `i`; the byte order does not matter,
// as the callers only ask whether some byte has a property.
std::uint64_t load_word(std::string_view text, std::size_t i)
{
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    return word;
}

// Whether some byte of `word` is below 0x0E or not ASCII, so may start a break (it may
// also be a tab or any other such byte).
bool may_hold_break(std::uint64_t word)
{
    // Taking 0x0E from 0x0A borrows and sets the high bit, while 'a' (0x61) gives 0x53 and leaves
    // it clear. A borrow can disturb the byte above, but only when a small byte has already made
    // the answer true, so no break is missed.
    return (((word - kEveryByte * 0x0E) | word) & kHighBits) != 0;
}

// The first byte from `i` that can start a break, skipping eight plain bytes at a time.
std::size_t next_break_lead(std::string_view text, std::size_t i, std::size_t end)
{
    while (i < end) {
        // The word test is bounded by `end`, so the last few bytes, and words that may hold a
        // break, are checked one at a time.
        if (i + 8 <= end && !may_hold_break(load_word(text, i))) {
            i += 8;
            continue;
        }
        if (kBreakLead[static_cast<unsigned char>(text[i])])
            return i;
        ++i;
    }
    return end;
}

// Byte offset just past the `nth` (≥ 1) break of `text`, or none when it has fewer.
std::optional<std::size_t> end_of_break(std::string_view text, std::uint64_t nth)
{
    for (std::size_t i = 0; (i = next_break_lead(text, i, text.size())) < text.size(); ++i) {
        auto length = break_length(text, i);
        if (length == 0)
            continue;
        if (--nth == 0)
            return i + length;
        // The loop adds one more, so this steps over the whole break and the LF of a CR LF pair is
        // not counted again. In "a\r\nb\n" the second break is found at byte 4 and the result is
        // 5.
        i += length - 1;
    }
    return std::nullopt;
}

// Breaks of `text` that end at or before byte `end` (a character boundary); a CR LF pair
// that `end` cuts has not ended.
std::uint64_t breaks_ending_by(std::string_view text, std::size_t end)
{
    std::uint64_t count = 0;
    for (std::size_t i = 0; (i = next_break_lead(text, i, end)) < end; ++i) {
        auto length = break_length(text, i);
        if (length == 0)
            continue;
        // break_length sees the text beyond `end`, so for "a\r\n" with end = 2 the break reaches
        // byte 3 and is not counted.
        if (i + length > end)
            break;
        ++count;
        i += length - 1;
    }
    return count;
}

std::uint32_t count_chars(std::string_view text)
{
    std::uint32_t count = 0;
    for (char c : text)
        count += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return count;
}

// Looks at `text` alone, so its result holds for a chunk only if no pair crosses the chunk's
// edges.
std::uint32_t count_breaks(std::string_view text)
{
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto length = break_length(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        ++count;
        i += length;
    }
    return count;
}

// Byte offset of character `chars` in `text`.
std::size_t byte_of_char(std::string_view text, std::uint64_t chars)
{
    std::size_t i = 0;
    // Eight ASCII bytes are eight characters.
    while (chars >= 8 && i + 8 <= text.size() && (load_word(text, i) & kHighBits) == 0) {
        i += 8;
        chars -= 8;
    }
    // Passes over `chars` character starts and stops at the next one, or returns the size of the
    // text when it runs out. In "aéb" character 2 is at byte 3, because é takes two bytes.
    for (; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i])))
            continue;
        if (chars == 0)
            return i;
        --chars;
    }
    return i;
}

// A byte offset near the middle of `text` where it may be cut: a character boundary
// that does not separate CR from LF.
std::size_t safe_cut(std::string_view text, std::size_t near)
{
    auto fine = [&](std::size_t i) {
        return i > 0 && i < text.size() && !is_continuation(static_cast<unsigned char>(text[i]))
            && !(text[i - 1] == '\r' && text[i] == '\n');
    };
    // Searches outwards from `near`, later positions first. The result is never 0 for a non-empty
    // text, and it is the full size when no inner place fits, as with a single character.
    for (std::size_t step = 0; step < text.size(); ++step) {
        if (near + step < text.size() && fine(near + step))
            return near + step;
        if (step <= near && fine(near - step))
            return near - step;
    }
    return text.size();
}

} // namespace

// A node's text comes after everything in `left` and before everything in `right`. The chunk_
// counts cover its own text, while the four 64-bit totals cover the whole subtree and are what the
// searches compare against.
struct Rope::Node {
    std::string text;
    std::uint32_t chunk_chars = 0;
    std::uint32_t chunk_breaks = 0;
    std::uint32_t chunk_line_feeds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t chars = 0;
    std::uint64_t breaks = 0;
    std::uint64_t line_feeds = 0;
    std::uint64_t priority = 0;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;

    // Call this after every change to `text`, and update() after it, since the totals are built
    // from these counts.
    void recount_chunk()
    {
        chunk_chars = count_chars(text);
        chunk_breaks = count_breaks(text);
        chunk_line_feeds = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // Reads the children's totals without recomputing them, so nodes must be updated from the
    // bottom up.
    void update()
    {
        bytes = text.size();
        chars = chunk_chars;
        breaks = chunk_breaks;
        line_feeds = chunk_line_feeds;
        for (auto* child : { left.get(), right.get() }) {
            if (!child)
                continue;
            bytes += child->bytes;
            chars += child->chars;
            breaks += child->breaks;
            line_feeds += child->line_feeds;
        }
    }
};

namespace {

using NodePtr = std::unique_ptr<Rope::Node>;

// This and the two functions below treat a missing subtree as empty, so callers need not test for
// null.
std::uint64_t chars_of(const NodePtr& node)
{
    return node ? node->chars : 0;
}
std::uint64_t breaks_of(const NodePtr& node)
{
    return node ? node->breaks : 0;
}
std::uint64_t bytes_of(const NodePtr& node)
{
    return node ? node->bytes : 0;
}

// An xorshift step that stores its result back in the seed. The seed must not be 0, as 0 would
// stay 0 and all priorities would be equal.
std::uint64_t next_priority(std::uint64_t& seed)
{
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
}

NodePtr make_node(std::string text, std::uint64_t& seed)
{
    auto node = std::make_unique<Rope::Node>();
    node->text = std::move(text);
    node->priority = next_priority(seed);
    node->recount_chunk();
    node->update();
    return node;
}

// All of `a` must come before all of `b` in the text. The root with the higher priority stays on
// top, and the other tree is merged into its inner side, so only a's right edge and b's left edge
// are visited.
NodePtr merge(NodePtr a, NodePtr b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority) {
        a->right = merge(std::move(a->right), std::move(b));
        a->update();
        return a;
    }
    b->left = merge(std::move(a), std::move(b->left));
    b->update();
    return b;
}

// Splits into the first `pos` characters and the rest, cutting a chunk when needed.
std::pair<NodePtr, NodePtr> split(NodePtr node, std::uint64_t pos, std::uint64_t& seed)
{
    if (!node)
        return {};
    auto left_chars = chars_of(node->left);
    // The cut lies in or at the end of the left subtree, so this node and its right side belong to
    // the second part and take over what is left of the first subtree.
    if (pos <= left_chars) {
        auto [a, b] = split(std::move(node->left), pos, seed);
        node->left = std::move(b);
        node->update();
        return { std::move(a), std::move(node) };
    }
    if (pos >= left_chars + node->chunk_chars) {
        auto [a, b] = split(std::move(node->right), pos - left_chars - node->chunk_chars, seed);
        node->right = std::move(a);
        node->update();
        return { std::move(node), std::move(b) };
    }
    // Here the cut falls strictly inside this chunk, so neither piece is empty. With 100
    // characters on the left and 50 in the chunk, pos = 120 cuts at the chunk's character 20.
    auto cut = byte_of_char(node->text, pos - left_chars);
    // The tail is copied out before the text is shortened. It then takes the right subtree, which
    // follows it in the text, while the left subtree stays where it is.
    auto tail = make_node(node->text.substr(cut), seed);
    node->text.resize(cut);
    node->recount_chunk();
    tail->right = std::move(node->right);
    tail->update();
    node->update();
    return { std::move(node), std::move(tail) };
}

NodePtr build(std::string_view text, std::uint64_t& seed)
{
    NodePtr root;
    while (!text.empty()) {
        // 3000 ASCII bytes without CR LF at the cuts become four chunks of 512 and a last one of
        // 952, which is left whole because it is within the limit.
        auto cut = text.size() <= kMaxChunkBytes ? text.size() : safe_cut(text, kBuildChunkBytes);
        root = merge(std::move(root), make_node(std::string(text.substr(0, cut)), seed));
        text.remove_prefix(cut);
    }
    return root;
}

// The chunk holding character `pos` (the earliest chunk whose range [start, end] holds
// it when `inclusive_end`), and the character index where that chunk starts.
const Rope::Node* find_chunk(const Rope::Node* node, std::uint64_t pos, bool inclusive_end, std::uint64_t& start)
{
    start = 0;
    while (node) {
        auto left_chars = chars_of(node->left);
        // At a border the flag decides. With 10 characters on the left, pos = 10 means the end of
        // the left part when inclusive, which suits inserting, and otherwise the first character
        // after it, which suits reading or removing.
        bool in_left = node->left && (inclusive_end ? pos <= left_chars : pos < left_chars);
        if (in_left) {
            node = node->left.get();
            continue;
        }
        auto own_end = left_chars + node->chunk_chars;
        if (inclusive_end ? pos <= own_end : pos < own_end) {
            start += left_chars;
            return node;
        }
        // Going right, `pos` becomes relative to the subtree while `start` keeps the absolute
        // position. A position beyond the last chunk ends in null.
        start += own_end;
        pos -= own_end;
        node = node->right.get();
    }
    return nullptr;
}

// Applies `edit(text, offset_in_chunk)` to the chunk found as find_chunk does, then
// recounts the nodes on the path back to the root.
template<typename Edit> void edit_chunk(Rope::Node* node, std::uint64_t pos, bool inclusive_end, Edit&& edit)
{
    // The chunk must exist, since the descent to the right does not test for null. Each level
    // updates after the recursion returns, so the totals are corrected from the chunk up to the
    // root.
    auto left_chars = chars_of(node->left);
    bool in_left = node->left && (inclusive_end ? pos <= left_chars : pos < left_chars);
    if (in_left) {
        edit_chunk(node->left.get(), pos, inclusive_end, edit);
    } else if (pos - left_chars <= node->chunk_chars && (inclusive_end || pos - left_chars < node->chunk_chars)) {
        edit(node->text, pos - left_chars);
        node->recount_chunk();
    } else {
        edit_chunk(node->right.get(), pos - left_chars - node->chunk_chars, inclusive_end, edit);
    }
    node->update();
}

} // namespace

Rope::Rope() = default;
Rope::Rope(std::string_view text)
{
    root_ = build(text, seed_);
}
Rope::~Rope()
{
    // Tear down iteratively so a degenerate tree cannot exhaust the stack.
    std::vector<NodePtr> pending;
    // Children are moved out before their node is destroyed, so each destructor call finds no
    // subtree to descend into. An empty rope has no root.
    if (root_)
        pending.push_back(std::move(root_));
    while (!pending.empty()) {
        auto node = std::move(pending.back());
        pending.pop_back();
        if (node->left)
            pending.push_back(std::move(node->left));
        if (node->right)
            pending.push_back(std::move(node->right));
    }
}
Rope::Rope(Rope&&) noexcept = default;
Rope& Rope::operator=(Rope&&) noexcept = default;

std::uint64_t Rope::len_bytes() const
{
    return bytes_of(root_);
}
std::uint64_t Rope::len_chars() const
{
    return chars_of(root_);
}
std::uint64_t Rope::line_breaks() const
{
    return breaks_of(root_);
}
// Counts LF bytes only, so a CR LF pair counts once and a lone CR not at all, unlike line_breaks.
std::uint64_t Rope::line_feeds() const
{
    return root_ ? root_->line_feeds : 0;
}

void Rope::insert(std::uint64_t char_pos, std::string_view text)
{
    assert(char_pos <= len_chars());
    if (text.empty())
        return;
    auto inserted = count_chars(text);
    // An empty rope has no chunk to edit, and a long text is better built into chunks of its own.
    // Shorter texts go into an existing chunk, so typing does not add a node for each key.
    if (!root_ || text.size() > kBuildChunkBytes) {
        auto [left, right] = split(std::move(root_), char_pos, seed_);
        root_ = merge(merge(std::move(left), build(text, seed_)), std::move(right));
    } else {
        insert_small(char_pos, text);
    }
    // Either end of the new text can put a CR next to an LF. Moving an LF between chunks leaves
    // character positions unchanged, so the second position still holds after the first call.
    join_split_pair(char_pos);
    join_split_pair(char_pos + inserted);
}

void Rope::insert_small(std::uint64_t char_pos, std::string_view text)
{
    std::size_t chunk_size = 0;
    // The inclusive end makes an insert at a border extend the earlier chunk, and at the end of
    // the rope it finds the last one.
    edit_chunk(root_.get(), char_pos, true, [&](std::string& chunk, std::uint64_t offset) {
        chunk.insert(byte_of_char(chunk, offset), text);
        chunk_size = chunk.size();
    });
    if (chunk_size <= kMaxChunkBytes)
        return;
    // Cut the grown chunk in two at a safe place near its middle.
    std::uint64_t start = 0;
    // The same arguments find the grown chunk again: the chunks before it did not change, and its
    // own end only moved further away.
    const auto* chunk = find_chunk(root_.get(), char_pos, true, start);
    auto cut = safe_cut(chunk->text, chunk->text.size() / 2);
    // split counts characters from the start of the rope, so the byte offset of the cut is
    // converted and the chunk's start added.
    auto cut_char = start + count_chars(std::string_view(chunk->text).substr(0, cut));
    auto [left, right] = split(std::move(root_), cut_char, seed_);
    root_ = merge(std::move(left), std::move(right));
}

void Rope::remove(std::uint64_t start, std::uint64_t end)
{
    assert(start <= end && end <= len_chars());
    if (start == end)
        return;
    std::uint64_t chunk_start = 0;
    const auto* chunk = find_chunk(root_.get(), start, false, chunk_start);
    // The last condition keeps the chunk from becoming empty, which join_split_pair relies on when
    // it reads a first or last byte. A whole chunk is removed through split instead, which drops
    // its node.
    bool inside_one_chunk = chunk && end <= chunk_start + chunk->chunk_chars && end - start < chunk->chunk_chars;
    if (inside_one_chunk) {
        edit_chunk(root_.get(), start, false, [&](std::string& text, std::uint64_t offset) {
            // Both byte offsets are found before the erase, as they refer to the old text.
            auto from = byte_of_char(text, offset);
            auto to = byte_of_char(text, offset + (end - start));
            text.erase(from, to - from);
        });
    } else {
        auto [left, rest] = split(std::move(root_), start, seed_);
        auto [middle, right] = split(std::move(rest), end - start, seed_);
        // Handing the removed part to a Rope lets its destructor free the nodes without recursion.
        Rope discarded;
        discarded.root_ = std::move(middle);
        root_ = merge(std::move(left), std::move(right));
    }
    join_split_pair(start);
}

// When an edit leaves a chunk ending in CR right before a chunk starting with LF, moves
// the LF over so the pair stays in one chunk.
void Rope::join_split_pair(std::uint64_t char_pos)
{
    if (char_pos == 0 || char_pos >= len_chars())
        return;
    std::uint64_t before_start = 0;
    const auto* before = find_chunk(root_.get(), char_pos - 1, false, before_start);
    // Unless a chunk ends exactly at char_pos, both characters are already in one chunk and there
    // is nothing to join.
    if (before_start + before->chunk_chars != char_pos || before->text.back() != '\r')
        return;
    std::uint64_t after_start = 0;
    const auto* after = find_chunk(root_.get(), char_pos, false, after_start);
    if (after->text.front() != '\n')
        return;
    // A chunk that is only the LF would be left empty by the erase, so its node is cut out of the
    // tree instead.
    if (after->chunk_chars == 1) {
        auto [left, rest] = split(std::move(root_), char_pos, seed_);
        auto [lf, right] = split(std::move(rest), 1, seed_);
        root_ = merge(std::move(left), std::move(right));
    } else {
        edit_chunk(root_.get(), char_pos, false, [](std::string& text, std::uint64_t) { text.erase(0, 1); });
    }
    // The inclusive end selects the chunk that ends at char_pos, the one with the CR. Until this
    // line runs the rope is one LF short.
    edit_chunk(root_.get(), char_pos, true, [](std::string& text, std::uint64_t) { text.push_back('\n'); });
}

std::uint64_t Rope::line_to_char(std::uint64_t line) const
{
    assert(line <= line_breaks() + 1);
    if (line == 0)
        return 0;
    // One past the last break is accepted and gives the end of the text.
    if (line > line_breaks())
        return len_chars();
    const Node* node = root_.get();
    std::uint64_t chars = 0;
    while (node) {
        auto left_breaks = breaks_of(node->left);
        // `line` is the number of the break to find, since a line starts just after it. Going
        // right, the breaks passed are taken off `line` and their characters added to the result.
        if (line <= left_breaks) {
            node = node->left.get();
            continue;
        }
        chars += chars_of(node->left);
        line -= left_breaks;
        if (line > node->chunk_breaks) {
            line -= node->chunk_breaks;
            chars += node->chunk_chars;
            node = node->right.get();
            continue;
        }
        // The line-th break of this chunk: count characters up to its end.
        std::string_view text = node->text;
        if (auto end = end_of_break(text, line))
            return chars + count_chars(text.substr(0, *end));
        chars += node->chunk_chars;
        break;
    }
    return chars;
}

std::uint64_t Rope::char_to_line(std::uint64_t char_pos) const
{
    assert(char_pos <= len_chars());
    const Node* node = root_.get();
    std::uint64_t breaks = 0;
    while (node) {
        auto left_chars = chars_of(node->left);
        // A position at a border is settled in the earlier chunk, where every break that ends
        // there is counted.
        if (node->left && char_pos <= left_chars) {
            node = node->left.get();
            continue;
        }
        breaks += breaks_of(node->left);
        char_pos -= left_chars;
        if (char_pos > node->chunk_chars) {
            breaks += node->chunk_breaks;
            char_pos -= node->chunk_chars;
            node = node->right.get();
            continue;
        }
        std::string_view text = node->text;
        breaks += breaks_ending_by(text, byte_of_char(text, char_pos));
        break;
    }
    return breaks;
}

std::uint64_t Rope::char_to_byte(std::uint64_t char_pos) const
{
    assert(char_pos <= len_chars());
    // With the end handled here, the walk below always looks for a character that exists, so its
    // comparisons can be strict.
    if (char_pos == len_chars())
        return len_bytes();
    const Node* node = root_.get();
    std::uint64_t bytes = 0;
    while (node) {
        auto left_chars = chars_of(node->left);
        if (char_pos < left_chars) {
            node = node->left.get();
            continue;
        }
        bytes += bytes_of(node->left);
        char_pos -= left_chars;
        if (char_pos < node->chunk_chars)
            return bytes + byte_of_char(node->text, char_pos);
        bytes += node->text.size();
        char_pos -= node->chunk_chars;
        node = node->right.get();
    }
    return bytes;
}

std::string Rope::slice(std::uint64_t start, std::uint64_t end) const
{
    assert(start <= end && end <= len_chars());
    std::string out;
    if (start == end)
        return out;
    for_each_chunk(
        [&](std::string_view chunk, std::uint64_t first_char) {
            // Only the first chunk can begin before `start`. With chunks of 512 characters,
            // slice(500, 520) takes characters 500 to 511 of the first and 0 to 7 of the second.
            auto from = start > first_char ? byte_of_char(chunk, start - first_char) : 0;
            // byte_of_char stops at the chunk's size when `end` lies further on. The subtraction
            // cannot wrap, because the walk stops as soon as a chunk reaches `end`.
            auto to = byte_of_char(chunk, end - first_char);
            out.append(chunk.substr(from, to - from));
            return first_char + count_chars(chunk) < end;
        },
        start);
    return out;
}

void Rope::visit_chunks(
    std::uint64_t from_char, bool (*visit)(void*, std::string_view, std::uint64_t), void* context) const
{
    // The stack holds the chunks still to visit in order, with their first characters:
    // the path to the starting chunk where the walk went left, then in-order successors.
    std::vector<std::pair<const Node*, std::uint64_t>> stack;
    const Node* node = root_.get();
    std::uint64_t base = 0;
    while (node) {
        auto left_chars = chars_of(node->left);
        if (node->left && from_char < left_chars) {
            stack.push_back({ node, base + left_chars });
            node = node->left.get();
            continue;
        }
        // A start at or past the end of the text settles on the last chunk, and an empty rope
        // calls `visit` not at all.
        if (from_char < left_chars + node->chunk_chars || !node->right) {
            stack.push_back({ node, base + left_chars });
            break;
        }
        from_char -= left_chars + node->chunk_chars;
        base += left_chars + node->chunk_chars;
        node = node->right.get();
    }
    while (!stack.empty()) {
        auto [current, first_char] = stack.back();
        stack.pop_back();
        // The first chunk is passed whole, even when from_char lies inside it, so the visitor
        // trims it. The view points into the node's text, so the rope must not be edited during
        // the walk.
        if (!visit(context, current->text, first_char))
            return;
        // Next come the leftmost chunks of the right subtree.
        auto next_base = first_char + current->chunk_chars;
        // Pushing the right child and then its chain of left children puts the leftmost on top.
        // All of these subtrees begin at next_base, so each chunk starts after its own left part.
        for (const Node* child = current->right.get(); child; child = child->left.get()) {
            stack.push_back({ child, next_base + chars_of(child->left) });
        }
    }
}

} // namespace buffer
