/*
 * Runs the rope beside a plain std::u32string that receives the same edits, and works out the
 * expected counts, line starts and byte offsets from that string by simple scans. The random texts
 * mix one- to four-byte characters with line breaks, and fixed seeds make a failing run
 * repeatable. After each edit the two are compared in full for text and counts and by sampling for
 * position conversions and slices. Further tests cover mostly ASCII text, a CR LF pair cut and
 * rejoined, and undo and redo through TextBuffer.
 */
#include "buffer/rope.h"
#include "buffer/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using buffer::Rope;

std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+4E2D takes this branch and becomes E4 B8 AD: the top four bits go in the lead
            // byte, then six bits in each continuation byte.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool is_break(char32_t c)
{
    return c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The line model computed the slow way: start of each line, in characters.
std::vector<std::uint64_t> model_line_starts(const std::u32string& text)
{
    std::vector<std::uint64_t> starts { 0 };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_break(text[i]))
            continue;
        // The pair is consumed as one break, with the next line starting after the LF: "a\r\nb"
        // gives starts 0 and 3.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        starts.push_back(i + 1);
    }
    return starts;
}

std::uint64_t model_char_to_line(const std::vector<std::uint64_t>& starts, std::uint64_t pos)
{
    return static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

std::u32string random_text(std::mt19937& rng, std::size_t length)
{
    static const char32_t alphabet[]
        = { 'a', 'b', ' ', U'é', U'中', U'😀', '\n', '\r', '\v', '\f', 0x85, 0x2028, 0x2029 };
    std::u32string text;
    for (std::size_t i = 0; i < length; ++i) {
        // A pick of 0 adds a CR LF pair, so the result can be longer than `length`. Picks 13 to 19
        // wrap round to the first seven entries, which makes 'b' to LF twice as likely as the
        // rest. Separate CR and LF picks can also land side by side and form a pair.
        auto pick = rng() % 20;
        if (pick == 0)
            text += U"\r\n";
        else
            text += alphabet[pick % std::size(alphabet)];
    }
    return text;
}

// Compares every count and a random sample of conversions and slices (all lines when
// `every_line`).
void expect_same(const Rope& rope, const std::u32string& model, std::mt19937& rng, bool every_line)
{
    auto text = utf8(model);
    std::vector<std::uint64_t> byte_of_char;
    byte_of_char.reserve(model.size() + 1);
    std::uint64_t bytes = 0;
    for (char32_t c : model) {
        byte_of_char.push_back(bytes);
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    // One extra entry holds the total size, so the position after the last character can be looked
    // up too.
    byte_of_char.push_back(bytes);
    ASSERT_EQ(rope.len_chars(), model.size());
    ASSERT_EQ(rope.len_bytes(), text.size());
    ASSERT_EQ(rope.to_string(), text);
    auto starts = model_line_starts(model);
    ASSERT_EQ(rope.line_breaks() + 1, starts.size());
    ASSERT_EQ(rope.line_feeds(), static_cast<std::uint64_t>(std::count(model.begin(), model.end(), U'\n')));
    for (std::size_t probe = 0; probe < (every_line ? starts.size() : 20); ++probe) {
        auto line = every_line ? probe : rng() % starts.size();
        ASSERT_EQ(rope.line_to_char(line), starts[line]) << "line " << line;
    }
    // One line past the last must give the text length; TextBuffer::line_range asks for exactly
    // this when it computes the end of the last line.
    ASSERT_EQ(rope.line_to_char(starts.size()), model.size());
    for (int probe = 0; probe < 20; ++probe) {
        std::uint64_t pos = rng() % (model.size() + 1);
        ASSERT_EQ(rope.char_to_line(pos), model_char_to_line(starts, pos)) << "position " << pos;
        ASSERT_EQ(rope.char_to_byte(pos), byte_of_char[pos]);
        // The modulus is at least 1, so a `pos` at the end of the text gives an empty slice.
        // Elsewhere slices run to at most 299 characters and never pass the end.
        std::uint64_t end = pos + rng() % std::min<std::uint64_t>(model.size() - pos + 1, 300);
        ASSERT_EQ(rope.slice(pos, end), text.substr(byte_of_char[pos], byte_of_char[end] - byte_of_char[pos]));
    }
}

TEST(Rope, RandomEditsAgreeWithAPlainStringModel)
{
    std::mt19937 rng(12345);
    std::u32string model = random_text(rng, 3000);
    Rope rope(utf8(model));
    expect_same(rope, model, rng, true);
    for (int step = 0; step < 600; ++step) {
        // About two steps in three insert, so the text tends to grow; an empty model always gets
        // an insertion.
        if (rng() % 3 != 0 || model.empty()) {
            std::uint64_t pos = rng() % (model.size() + 1);
            // One insertion in eight is a block of 700 picks; the others have 0 to 5, so empty
            // insertions are exercised as well.
            auto piece = random_text(rng, rng() % 8 == 0 ? 700 : rng() % 6);
            rope.insert(pos, utf8(piece));
            model.insert(pos, piece);
        } else {
            std::uint64_t start = rng() % (model.size() + 1);
            std::uint64_t length = rng() % 10 == 0 ? rng() % 2000 : rng() % 4;
            // `start` may be the end of the text and `length` may reach past it; the clamp keeps
            // the range valid, possibly empty.
            std::uint64_t end = std::min<std::uint64_t>(model.size(), start + length);
            rope.remove(start, end);
            model.erase(start, end - start);
        }
        expect_same(rope, model, rng, step % 50 == 0);
        // A failed ASSERT in expect_same returns only from that helper, so the loop has to check
        // for it and stop here.
        if (HasFatalFailure())
            FAIL() << "after step " << step;
    }
}

// Source-like text: runs of plain ASCII (where scans skip whole words) between breaks
// and multi-byte characters.
TEST(Rope, ConversionsAgreeOnMostlyPlainText)
{
    std::mt19937 rng(777);
    std::u32string model;
    while (model.size() < 20000) {
        for (auto run = rng() % 40; run > 0; --run)
            model += static_cast<char32_t>(rng() % 7 == 0 ? '\t' : 'a' + rng() % 26);
        model += random_text(rng, 1);
    }
    Rope rope(utf8(model));
    expect_same(rope, model, rng, true);
    // The rope no longer changes; each pass samples another 20 lines and 20 positions.
    for (int probe = 0; probe < 200 && !HasFatalFailure(); ++probe)
        expect_same(rope, model, rng, false);
}

TEST(Rope, CrLfPairSurvivesEditsAtItsEdges)
{
    // Cutting a pair apart and joining it again must count one break each time.
    Rope rope(std::string(1500, 'x') + "\r\n" + std::string(1500, 'y'));
    // The CR is character 1500, the LF 1501 and the first 'y' 1502.
    EXPECT_EQ(rope.line_breaks(), 1u);
    rope.insert(1501, "z"); // between CR and LF
    EXPECT_EQ(rope.line_breaks(), 2u);
    rope.remove(1501, 1502);
    EXPECT_EQ(rope.line_breaks(), 1u);
    EXPECT_EQ(rope.char_to_line(1501), 0u);
    EXPECT_EQ(rope.char_to_line(1502), 1u);
    EXPECT_EQ(rope.line_to_char(1), 1502u);
}

TEST(TextBuffer, RandomEditsUndoToTheStartAndRedoToTheEnd)
{
    std::mt19937 rng(777);
    auto original = utf8(random_text(rng, 500));
    // The variable may share the namespace's name, because lookup of a name before :: ignores
    // variables.
    auto buffer = buffer::TextBuffer::from_text(original);
    auto time = buffer::Clock::time_point {};
    for (int step = 0; step < 200; ++step) {
        // A gap of 100 ms joins the previous undo step and 400 ms starts a new one, so the history
        // holds both merged and single steps.
        time += std::chrono::milliseconds(rng() % 2 == 0 ? 100 : 400);
        std::uint64_t start = rng() % (buffer.len() + 1);
        std::uint64_t end = std::min<std::uint64_t>(buffer.len(), start + rng() % 5);
        auto text = utf8(random_text(rng, rng() % 4));
        buffer.transaction(time, [&](buffer::TextBuffer& b, std::vector<buffer::TextOperation>& pending) {
            b.replace(pending, start, end, text);
        });
    }
    // Taken before any undo, as the text that the full redo must bring back.
    auto edited = buffer.slice_to_string(0, buffer.len());
    while (buffer.undo()) { }
    EXPECT_EQ(buffer.slice_to_string(0, buffer.len()), original);
    while (buffer.redo()) { }
    EXPECT_EQ(buffer.slice_to_string(0, buffer.len()), edited);
}

} // namespace
