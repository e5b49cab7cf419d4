/*
 * Gathers what libgit2 reports about a diff into one vector of hunks. A single Collector is the
 * payload of the callbacks: a hunk header opens a hunk, the lines after it are appended to it, and
 * a last finish_current after the walk delivers the final hunk, which no later header would close.
 */
#include "git/hunk_collector.h"

#include "git/libgit2.h"

#include <optional>

namespace git::diff {
namespace {

struct Collector {
    EofNewlineChange change;
    std::vector<DiffHunk> hunks;
    std::optional<DiffHunk> current;

    void finish_current()
    {
        if (!current)
            return;
        // The id is computed after normalising, so it matches the hunk as it is stored.
        normalize_no_newline_hunk(*current, change);
        current->id = compute_hunk_id(*current);
        hunks.push_back(std::move(*current));
        // A moved-from optional still holds a value; without the reset the next call would push an
        // emptied hunk.
        current.reset();
    }
};

int on_file(const git_diff_delta*, float, void*)
{
    return 0;
}

int on_hunk(const git_diff_delta*, const git_diff_hunk* hunk, void* payload)
{
    auto& collector = *static_cast<Collector*>(payload);
    collector.finish_current();
    collector.current = DiffHunk {
        .id = {},
        .lines = {},
        .old_start = static_cast<uint64_t>(hunk->old_start),
        .old_lines = static_cast<uint64_t>(hunk->old_lines),
        .new_start = static_cast<uint64_t>(hunk->new_start),
        .new_lines = static_cast<uint64_t>(hunk->new_lines),
    };
    return 0;
}

bool is_eof_marker(char origin)
{
    return origin == GIT_DIFF_LINE_CONTEXT_EOFNL || origin == GIT_DIFF_LINE_ADD_EOFNL
        || origin == GIT_DIFF_LINE_DEL_EOFNL;
}

int on_line(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload)
{
    auto& collector = *static_cast<Collector*>(payload);
    if (!collector.current)
        return 0;
    auto& lines = collector.current->lines;
    if (is_eof_marker(line->origin)) {
        // The marker becomes no line of its own but flags the one received just before it.
        if (!lines.empty())
            lines.back().no_newline_at_eof = true;
        return 0;
    }
    if (auto converted = DiffLine::from_git_line(*line))
        lines.push_back(std::move(*converted));
    return 0;
}

} // namespace

Result<std::vector<DiffHunk>> collect_hunks(git_diff* diff, EofNewlineChange change)
{
    Collector collector { .change = change, .hunks = {}, .current = std::nullopt };
    TRY(check(git_diff_foreach(diff, on_file, nullptr, on_hunk, on_line, &collector)));
    collector.finish_current();
    return std::move(collector.hunks);
}

} // namespace git::diff
