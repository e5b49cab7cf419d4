/*
 * Checks how diff hunks are cut into change groups, how the two digests are formed and how pending
 * staged groups are matched to staged ones. Small builders make the lines and hunks that feed
 * collect_groups; its result is a hash map without a fixed order, so tests that compare groups by
 * place sort them with by_new_start first. Expected digests are hashed here straight from
 * hand-written bytes, so a change to the hashed layout fails even when the production code still
 * agrees with itself.
 */
#include "editor/change_group.h"

#include <blake3.h>
#include <gtest/gtest.h>

#include <string>

using namespace editor::projection;
using git::diff::DiffHunk;

namespace {

DiffLine ctx(const char* text)
{
    return DiffLine { .text = text, .kind = DiffLineKind::Context };
}
DiffLine add(const char* text)
{
    return DiffLine { .text = text, .kind = DiffLineKind::Added };
}
DiffLine rem(const char* text)
{
    return DiffLine { .text = text, .kind = DiffLineKind::Removed };
}

// Derives both line counts from the lines, so they always agree with the content: context counts
// on both sides, a removed line on the old side only, an added line on the new side only. One
// context, one removed and one added line give 2 old and 2 new lines.
DiffHunk hunk(uint64_t old_start, uint64_t new_start, std::vector<DiffLine> lines)
{
    DiffHunk out { .lines = std::move(lines), .old_start = old_start, .new_start = new_start };
    // Walks out.lines because the parameter has already been moved from.
    for (const auto& line : out.lines) {
        out.old_lines += line.kind != DiffLineKind::Added;
        out.new_lines += line.kind != DiffLineKind::Removed;
    }
    return out;
}

std::string blake3_hex(const std::string& bytes)
{
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
    std::string hex;
    for (uint8_t byte : digest) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // The high four bits come first, so byte 0x2c is written as "2c".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// The pointers refer into the map, so it must outlive the result; passing a temporary would leave
// them dangling.
std::vector<const ChangeGroup*> by_new_start(const GroupMap& groups)
{
    std::vector<const ChangeGroup*> out;
    for (const auto& [id, group] : groups)
        out.push_back(&group);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->hunk.new_start < b->hunk.new_start; });
    return out;
}

} // namespace

TEST(GroupDigests, FeedTheDocumentedBytes)
{
    // Added "abc" at line 4, first occurrence; then a removed "x" at line 300, third.
    std::string id_bytes = std::string("+") + std::string("\x04\0\0\0\0\0\0\0", 8) + std::string("\0\0\0\0", 4)
        + "abc\n" + "-" + std::string("\x2c\x01\0\0\0\0\0\0", 8) + std::string("\x02\0\0\0", 4) + "x\n";
    std::vector<LineKey> keys { { .text = "abc", .line = 4, .occurrence = 0, .removed = false },
        { .text = "x", .line = 300, .occurrence = 2, .removed = true } };
    EXPECT_EQ(group_id_for_keys(keys).str(), blake3_hex(id_bytes));

    DiffLine last = add("end");
    last.no_newline_at_eof = true;
    std::vector<DiffLine> lines { ctx("ignored"), rem("old"), last };
    // The context line adds nothing, and the end-of-file marker follows the text directly, before
    // the newline.
    EXPECT_EQ(group_signature_for_lines(lines).str(), blake3_hex("-old\n+end\\ No newline at end of file\n"));
    // An empty key list still gives a full-length digest.
    EXPECT_EQ(group_id_for_keys({}).size(), 64u);
}

TEST(CollectGroups, CutsOneGroupPerRunWithSharedContext)
{
    // 8 lines, changes at lines 2 and 6: context 3 to 5 belongs to both windows.
    auto diff = hunk(
        1, 1, { ctx("1"), rem("2"), add("2'"), ctx("3"), ctx("4"), ctx("5"), rem("6"), add("6'"), ctx("7"), ctx("8") });
    auto collected = collect_groups({ diff }, HunkSource::Unstaged);
    ASSERT_EQ(collected.groups.size(), 2u);
    auto groups = by_new_start(collected.groups);

    const DiffHunk& first = groups[0]->hunk;
    EXPECT_EQ(first.lines, (std::vector { ctx("1"), rem("2"), add("2'"), ctx("3"), ctx("4"), ctx("5") }));
    EXPECT_EQ((std::array { first.old_start, first.old_lines, first.new_start, first.new_lines }),
        (std::array<uint64_t, 4> { 1, 5, 1, 5 }));
    const DiffHunk& second = groups[1]->hunk;
    EXPECT_EQ(second.lines, (std::vector { ctx("3"), ctx("4"), ctx("5"), rem("6"), add("6'"), ctx("7"), ctx("8") }));
    EXPECT_EQ((std::array { second.old_start, second.old_lines, second.new_start, second.new_lines }),
        (std::array<uint64_t, 4> { 3, 6, 3, 6 }));

    for (const ChangeGroup* group : groups) {
        EXPECT_TRUE(group->unstaged);
        EXPECT_EQ(group->hunk.id, group->id.str());
        EXPECT_EQ(group->id.size(), 64u);
    }
    // Line 2 removed and added sit at new-side index 1.
    LineKey removed_two { .text = "2", .line = 1, .occurrence = 0, .removed = true };
    LineKey added_six { .text = "6'", .line = 5, .occurrence = 0, .removed = false };
    EXPECT_EQ(collected.keys.at(removed_two), groups[0]->id);
    EXPECT_EQ(collected.keys.at(added_six), groups[1]->id);
}

TEST(CollectGroups, HunksWithoutChangesGiveNoGroup)
{
    EXPECT_TRUE(
        collect_groups({ hunk(1, 1, {}), hunk(4, 4, { ctx("a"), ctx("b") }) }, HunkSource::Staged).groups.empty());
}

TEST(CollectGroups, EqualLinesAtOnePlaceCountOccurrences)
{
    // Removed lines do not advance the new side, so all three sit at index 1, after "a". Only the
    // occurrence tells the two "x" lines apart, and "y" counts from 0 on its own.
    auto collected
        = collect_groups({ hunk(1, 1, { ctx("a"), rem("x"), rem("y"), rem("x"), ctx("b") }) }, HunkSource::Unstaged);
    for (auto [text, occurrence] : { std::pair { "x", 0u }, { "y", 0u }, { "x", 1u } })
        EXPECT_TRUE(collected.keys.contains({ .text = text, .line = 1, .occurrence = occurrence, .removed = true }))
            << text << occurrence;
    EXPECT_EQ(collected.keys.size(), 3u);
}

TEST(CollectGroups, IdFollowsPositionAndSignatureFollowsText)
{
    auto at_line = [](uint64_t start) {
        auto groups
            = collect_groups({ hunk(start, start, { ctx("a"), rem("b"), add("B"), ctx("c") }) }, HunkSource::Unstaged)
                  .groups;
        // Returns a copy, since the map ends with the lambda. The hunk has a single run, so
        // begin() is its only group.
        return groups.begin()->second;
    };
    ChangeGroup here = at_line(4);
    ChangeGroup moved = at_line(5); // a line inserted above
    EXPECT_NE(here.id, moved.id);
    EXPECT_EQ(here.signature, moved.signature);

    // Two identical edits in one diff: one signature, two ids.
    auto both = collect_groups(
        { hunk(1, 1, { rem("b"), add("B"), ctx("c") }), hunk(20, 20, { rem("b"), add("B"), ctx("c") }) },
        HunkSource::Unstaged);
    // The map is keyed by id, so equal ids would collapse into one entry; the assertion also
    // guards the index 1 used below.
    ASSERT_EQ(both.groups.size(), 2u);
    auto groups = by_new_start(both.groups);
    EXPECT_NE(groups[0]->id, groups[1]->id);
    EXPECT_EQ(groups[0]->signature, groups[1]->signature);

    // The end-of-file flag is part of the signature, not of the id.
    DiffLine flagged = add("B");
    flagged.no_newline_at_eof = true;
    auto with_flag
        = collect_groups({ hunk(4, 4, { ctx("a"), rem("b"), flagged }) }, HunkSource::Unstaged).groups.begin()->second;
    auto without
        = collect_groups({ hunk(4, 4, { ctx("a"), rem("b"), add("B") }) }, HunkSource::Unstaged).groups.begin()->second;
    EXPECT_EQ(with_flag.id, without.id);
    EXPECT_NE(with_flag.signature, without.signature);
}

TEST(ResolveStagedGroups, EachStagedIdIsHandedOutOnce)
{
    // Two staged groups with one signature; three pending groups with it.
    GroupMap staged = collect_groups(
        { hunk(1, 1, { rem("b"), add("B"), ctx("c") }), hunk(20, 20, { rem("b"), add("B"), ctx("c") }) },
        HunkSource::Staged)
                          .groups;
    ASSERT_EQ(staged.size(), 2u);
    SharedText signature = staged.begin()->second.signature;

    std::vector<DisplayLine> rows(3, DisplayLine { RemovedLine { .staged = true } });
    std::vector<PendingStagedGroup> pending;
    for (size_t i = 0; i < 3; ++i) {
        PendingStagedGroup group;
        group.group.keys = { { .text = "b", .line = 40 + i, .occurrence = 0, .removed = true } };
        group.group.lines = { rem("b"), add("B") };
        group.rows = { i, 99 }; // an index past the end is skipped
        group.signature = signature;
        pending.push_back(group);
    }
    GroupMap groups;
    // The keys in `pending` are read again below, so the call has to leave them in place.
    resolve_staged_groups(pending, staged, groups, rows);

    auto id_of = [&](size_t row) { return *std::get<RemovedLine>(rows[row]).group_id; };
    EXPECT_NE(id_of(0), id_of(1));
    // Which staged id goes to which row is left open; only that both are staged ids and differ is
    // required.
    EXPECT_TRUE(staged.contains(id_of(0).str()) && staged.contains(id_of(1).str()));
    // The third finds no staged id left and is named by its own keys.
    EXPECT_EQ(id_of(2), group_id_for_keys(pending[2].group.keys));
    ASSERT_EQ(groups.size(), 3u);
    // The whole staged group is taken over, hunk included: the staged hunk has the context line
    // "c", which the pending lines lack.
    EXPECT_EQ(groups.at(id_of(0).str()), staged.at(id_of(0).str()));
    const ChangeGroup& own = groups.at(id_of(2).str());
    EXPECT_FALSE(own.unstaged);
    // Without a match the hunk is built from the pending group's own lines.
    EXPECT_EQ(own.hunk.lines, (std::vector { rem("b"), add("B") }));
    EXPECT_EQ(own.hunk.id, own.id.str());
}
