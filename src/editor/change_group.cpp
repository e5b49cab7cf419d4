/*
 * Splits diff hunks into change groups, one per unbroken run of added and removed lines, and gives
 * each an id and a signature. The id hashes the lines with their positions, so it tells equal
 * edits apart; the signature hashes only the changed text, so it can match an edit whose line
 * numbers differ. `collect_groups` builds groups straight from hunks. Staged groups tied to
 * display rows go through `start_staged_group`, `finish_staged_group` and last
 * `resolve_staged_groups`, which matches them to known staged groups by signature and writes the
 * ids into the rows.
 */
#include "editor/change_group.h"

#include <blake3.h>

#include <array>
#include <functional>
#include <limits>
#include <string_view>

namespace editor::projection {

namespace {

uint64_t saturating_inc(uint64_t value)
{
    return value == std::numeric_limits<uint64_t>::max() ? value : value + 1;
}

// Each `feed` extends one running BLAKE3 hash, so the order of calls matters, and nothing marks
// where one piece ends: callers add their own separators.
class Digest {
public:
    Digest() { blake3_hasher_init(&hasher_); }
    void feed(std::string_view bytes) { blake3_hasher_update(&hasher_, bytes.data(), bytes.size()); }
    // Writes the low byte first whatever the host's byte order, so ids agree across machines: 258
    // as uint32_t becomes 02 01 00 00.
    template<typename Int> void feed_le(Int value)
    {
        std::array<char, sizeof(Int)> bytes {};
        for (size_t i = 0; i < sizeof(Int); ++i)
            bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        feed(std::string_view(bytes.data(), bytes.size()));
    }
    SharedText hex()
    {
        uint8_t digest[BLAKE3_OUT_LEN];
        blake3_hasher_finalize(&hasher_, digest, BLAKE3_OUT_LEN);
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        out.reserve(2 * BLAKE3_OUT_LEN);
        for (uint8_t byte : digest) {
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        }
        return SharedText(std::move(out));
    }

private:
    blake3_hasher hasher_;
};

bool is_change(const DiffLine& line)
{
    return line.kind != DiffLineKind::Context;
}

struct Numbered {
    uint64_t old_number = 0;
    uint64_t new_number = 0;
};

// (old, new) one-based numbers of each line as they stand before it.
std::vector<Numbered> number_lines(const DiffHunk& hunk)
{
    // For a hunk starting at 10, 10 with a context, a removed, an added and a context line, the
    // result is (10, 10), (11, 11), (12, 11), (12, 12).
    std::vector<Numbered> out;
    out.reserve(hunk.lines.size());
    Numbered at { hunk.old_start, hunk.new_start };
    for (const DiffLine& line : hunk.lines) {
        out.push_back(at);
        if (line.kind != DiffLineKind::Added)
            at.old_number = saturating_inc(at.old_number);
        if (line.kind != DiffLineKind::Removed)
            at.new_number = saturating_inc(at.new_number);
    }
    return out;
}

struct Run {
    size_t begin = 0;
    size_t end = 0;
};

std::vector<Run> change_runs(const DiffHunk& hunk)
{
    std::vector<Run> runs;
    const auto& lines = hunk.lines;
    for (size_t i = 0; i < lines.size();) {
        if (!is_change(lines[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < lines.size() && is_change(lines[end]))
            ++end;
        runs.push_back({ i, end });
        i = end;
    }
    return runs;
}

DiffHunk window_hunk(const DiffHunk& hunk, const std::vector<Numbered>& numbers, size_t begin, size_t end)
{
    // Since the window can begin mid-hunk, its start numbers come from `numbers` and its line
    // counts are taken afresh. `begin` must be a valid line index.
    DiffHunk out;
    out.lines.assign(hunk.lines.begin() + begin, hunk.lines.begin() + end);
    out.old_start = numbers[begin].old_number;
    out.new_start = numbers[begin].new_number;
    for (const DiffLine& line : out.lines) {
        if (line.kind != DiffLineKind::Added)
            out.old_lines = saturating_inc(out.old_lines);
        if (line.kind != DiffLineKind::Removed)
            out.new_lines = saturating_inc(out.new_lines);
    }
    return out;
}

} // namespace

size_t LineKeyHash::operator()(const LineKey& key) const
{
    size_t hash = std::hash<std::string_view>()(key.text.view());
    auto mix = [&hash](uint64_t value) {
        hash ^= std::hash<uint64_t>()(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    };
    mix(key.line);
    mix(key.occurrence);
    mix(key.removed ? 1 : 0);
    return hash;
}

LineKey OccurrenceCounter::next(const SharedText& text, uint64_t line, bool removed)
{
    // The counter is stored under the key with occurrence 0, and the returned key carries the
    // count before the increment: the first equal line gets 0, the next 1. At the maximum the
    // count stays put, so later duplicates share one key.
    uint32_t& count = counts_[LineKey { .text = text, .line = line, .occurrence = 0, .removed = removed }];
    LineKey key { .text = text, .line = line, .occurrence = count, .removed = removed };
    if (count != std::numeric_limits<uint32_t>::max())
        ++count;
    return key;
}

CollectedGroups collect_groups(const std::vector<DiffHunk>& hunks, HunkSource source)
{
    CollectedGroups out;
    OccurrenceCounter occurrences;
    for (const DiffHunk& hunk : hunks) {
        if (hunk.lines.empty())
            continue;
        auto numbers = number_lines(hunk);
        auto runs = change_runs(hunk);
        for (size_t k = 0; k < runs.size(); ++k) {
            // The group's window takes the context on both sides up to the neighbouring runs, so
            // adjacent groups share it. With runs at [1, 2) and [4, 5) in six lines, the windows
            // are [0, 4) and [2, 6).
            size_t begin = k == 0 ? 0 : runs[k - 1].end;
            size_t end = k + 1 < runs.size() ? runs[k + 1].begin : hunk.lines.size();
            std::vector<LineKey> keys;
            for (size_t i = runs[k].begin; i < runs[k].end; ++i) {
                const DiffLine& line = hunk.lines[i];
                uint64_t new_line = numbers[i].new_number == 0 ? 0 : numbers[i].new_number - 1;
                keys.push_back(occurrences.next(line.text, new_line, line.kind == DiffLineKind::Removed));
            }
            if (keys.empty())
                continue;
            ChangeGroup group;
            group.hunk = window_hunk(hunk, numbers, begin, end);
            group.id = group_id_for_keys(keys);
            group.signature = group_signature_for_lines(group.hunk.lines);
            group.hunk.id = group.id.str();
            group.unstaged = source == HunkSource::Unstaged;
            for (LineKey& key : keys)
                out.keys.insert_or_assign(std::move(key), group.id);
            std::string id = group.id.str();
            out.groups.insert_or_assign(std::move(id), std::move(group));
        }
    }
    return out;
}

SharedText group_id_for_keys(const std::vector<LineKey>& keys)
{
    Digest digest;
    for (const LineKey& key : keys) {
        digest.feed(key.removed ? "-" : "+");
        digest.feed_le<uint64_t>(key.line);
        digest.feed_le<uint32_t>(key.occurrence);
        digest.feed(key.text.view());
        digest.feed("\n");
    }
    return digest.hex();
}

SharedText group_signature_for_lines(const std::vector<DiffLine>& lines)
{
    Digest digest;
    for (const DiffLine& line : lines) {
        if (!is_change(line))
            continue;
        digest.feed(line.kind == DiffLineKind::Added ? "+" : "-");
        digest.feed(line.text.view());
        if (line.no_newline_at_eof)
            digest.feed("\\ No newline at end of file");
        digest.feed("\n");
    }
    return digest.hex();
}

StagedGroupBuilder start_staged_group(uint64_t old_index, uint64_t new_index, const DiffHunk& hunk)
{
    StagedGroupBuilder builder;
    // Turns a zero-based index into a one-based line number, 4 into 5, except where the hunk
    // starts at 0 on that side: there the index is kept.
    builder.old_start = hunk.old_start == 0 ? old_index : saturating_inc(old_index);
    builder.new_start = hunk.new_start == 0 ? new_index : saturating_inc(new_index);
    return builder;
}

void finish_staged_group(std::optional<StagedGroupBuilder>& builder, std::vector<PendingStagedGroup>& pending)
{
    if (builder && !builder->keys.empty()) {
        // The signature must be computed before the move below, which takes the builder's lines.
        SharedText signature = group_signature_for_lines(builder->lines);
        std::vector<size_t> rows = std::move(builder->rows);
        pending.push_back(PendingStagedGroup {
            .group = std::move(static_cast<GroupBuilder&>(*builder)),
            .rows = std::move(rows),
            .signature = std::move(signature),
        });
    }
    // Also runs for a builder without keys, which is dropped, so a second call adds nothing.
    builder.reset();
}

namespace {

ChangeGroup group_of_pending(const PendingStagedGroup& pending, const SharedText& id)
{
    ChangeGroup group;
    group.hunk.id = id.str();
    group.hunk.lines = pending.group.lines;
    group.hunk.old_start = pending.group.old_start;
    group.hunk.old_lines = pending.group.old_count;
    group.hunk.new_start = pending.group.new_start;
    group.hunk.new_lines = pending.group.new_count;
    group.id = id;
    group.signature = pending.signature;
    group.unstaged = false;
    return group;
}

} // namespace

void resolve_staged_groups(std::vector<PendingStagedGroup>& pending, const GroupMap& staged_groups, GroupMap& groups,
    std::vector<DisplayLine>& rows)
{
    // The string views and pointers refer into `staged_groups`, which must not change until the
    // loop is done.
    std::unordered_map<std::string_view, std::vector<const ChangeGroup*>> by_signature;
    for (const auto& [id, group] : staged_groups)
        by_signature[group.signature.view()].push_back(&group);

    for (PendingStagedGroup& group : pending) {
        const ChangeGroup* staged = nullptr;
        if (auto found = by_signature.find(group.signature.view());
            found != by_signature.end() && !found->second.empty()) {
            staged = found->second.back();
            // Each staged group is handed out once, so two pending groups with the same signature
            // get different ids as long as enough staged ones remain.
            found->second.pop_back();
        }
        if (staged) {
            ChangeGroup copy = *staged;
            copy.unstaged = false;
            groups.insert_or_assign(staged->id.str(), std::move(copy));
            assign_group_id(rows, group.rows, staged->id);
            continue;
        }
        SharedText id = group_id_for_keys(group.group.keys);
        groups.insert_or_assign(id.str(), group_of_pending(group, id));
        assign_group_id(rows, group.rows, id);
    }
}

void assign_group_id(std::vector<DisplayLine>& rows, const std::vector<size_t>& indices, const SharedText& id)
{
    for (size_t index : indices) {
        // Indices beyond the rows and rows without a group slot are passed over.
        if (index >= rows.size())
            continue;
        if (auto* slot = diff_group_slot(rows[index]))
            *slot = id;
    }
}

} // namespace editor::projection
