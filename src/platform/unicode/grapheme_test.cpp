#include "platform/unicode/grapheme.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::unicode {
namespace {

TEST(GraphemeBoundary, ACutNeverSplitsWhatAReaderSeesAsOneCharacter)
{
    std::string piled = "a";
    for (int i = 0; i < 200; ++i)
        piled += "\u0301";
    struct Case {
        const char* name;
        std::string text;
        std::size_t pos, before, after;
    };
    const Case cases[] = {
        { "between letters", "abc", 1, 1, 1 },
        { "inside a two-byte letter", "a\u00E9b", 2, 1, 3 },
        { "before a combining accent", "e\u0301x", 1, 0, 3 },
        { "inside an emoji joined by ZWJ", "a\U0001F469\u200D\U0001F467b", 5, 1, 12 },
        { "between the halves of a flag", "x\U0001F1EB\U0001F1F7y", 5, 1, 9 },
        { "between CR and LF", "a\r\nb", 2, 1, 3 },
        { "stray continuation bytes are characters each", "\x80\x80\x80\x80", 2, 2, 2 },
        { "a cluster longer than what is read is cut between its characters", piled, 201, 201, 201 },
        { "the ends", "ab", 0, 0, 0 },
        { "past the end", "ab", 9, 2, 2 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grapheme_boundary_at_or_before(c.text, c.pos), c.before) << c.name;
        EXPECT_EQ(grapheme_boundary_at_or_after(c.text, c.pos), c.after) << c.name;
    }
}

} // namespace
} // namespace platform::unicode
