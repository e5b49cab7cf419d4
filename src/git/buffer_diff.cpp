/*
 * Turns two texts held in memory into a FileDiff of hunks with context. compute_buffer_diff splits
 * both into lines, has diff_lines find the changed ranges and feeds them in order to a
 * HunkBuilder, which joins near ones and writes out the lines. When leading whitespace is ignored,
 * only the comparison sees trimmed copies: the ranges are applied to the original lines, so hunks
 * keep their indentation.
 */
#include "git/buffer_diff.h"

#include "git/line_diff.h"
#include "git/text.h"

#include <algorithm>

namespace git::diff {
namespace {

constexpr size_t kContext = 3;
// Twice kContext: across 6 unchanged lines, 3 trailing and 3 leading context lines would just
// meet, so the changes share a hunk. Across 7, one line stays hidden and a new hunk starts.
constexpr size_t kMergeDistance = 6;

std::string trimmed_text(std::span<const std::string_view> lines)
{
    std::string out;
    for (std::string_view line : lines)
        out += trim_leading_whitespace(line);
    return out;
}

DiffLine make_line(std::string_view line, DiffLineKind kind)
{
    std::string_view text = strip_line_terminator(line);
    // Equal sizes mean that there was no terminator to strip.
    bool unterminated = text.size() == line.size();
    // Texts from outside (files read by the caller) may hold invalid UTF-8.
    SharedText shared = is_valid_utf8(text) ? SharedText(text) : SharedText(decode_lossy(text));
    return DiffLine { .text = std::move(shared), .kind = kind, .no_newline_at_eof = unterminated };
}

// Call add for each change in ascending order, then close, then take. The builder holds spans, so
// the caller's line vectors must outlive it.
class HunkBuilder {
public:
    HunkBuilder(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines,
        size_t compared_old_count, EofNewlineChange change)
        : old_lines_(old_lines)
        , new_lines_(new_lines)
        , old_count_(compared_old_count)
        , change_(change)
    {
    }

    void add(const LineChange& c, bool first)
    {
        if (first || c.old_begin - previous_old_end_ > kMergeDistance) {
            if (!first)
                close();
            start(c);
        }
        // Writes leading context in a new hunk, or every line since the previous change in a
        // joined one. Context text comes from the old side.
        for (size_t i = position_; i < c.old_begin; ++i)
            current_.lines.push_back(make_line(old_lines_[i], DiffLineKind::Context));
        for (size_t i = c.old_begin; i < c.old_end; ++i)
            current_.lines.push_back(make_line(old_lines_[i], DiffLineKind::Removed));
        for (size_t i = c.new_begin; i < c.new_end; ++i)
            current_.lines.push_back(make_line(new_lines_[i], DiffLineKind::Added));
        position_ = c.old_end;
        previous_old_end_ = c.old_end;
    }

    void close()
    {
        size_t end = std::min(position_ + kContext, old_count_);
        for (size_t i = position_; i < end; ++i)
            current_.lines.push_back(make_line(old_lines_[i], DiffLineKind::Context));
        current_.old_lines = 0;
        current_.new_lines = 0;
        for (const DiffLine& line : current_.lines) {
            // Context counts on both sides: 3 context, 1 removed and 2 added lines give 4 old and
            // 5 new.
            current_.old_lines += line.kind != DiffLineKind::Added;
            current_.new_lines += line.kind != DiffLineKind::Removed;
        }
        normalize_no_newline_hunk(current_, change_);
        // Computed after normalizing, so that the id is taken from the hunk as it is stored.
        current_.id = compute_hunk_id(current_);
        hunks_.push_back(std::move(current_));
        current_ = DiffHunk {};
    }

    std::vector<DiffHunk> take() { return std::move(hunks_); }

private:
    void start(const LineChange& c)
    {
        // Indexes are 0-based and hunk starts 1-based: a change at old index 10 has context from 7
        // and old_start 8. At index 1 the unsigned subtraction would wrap, so the start is held at
        // 0 and old_start is 1.
        size_t old_start = c.old_begin >= kContext ? c.old_begin - kContext : 0;
        size_t new_start = c.new_begin >= kContext ? c.new_begin - kContext : 0;
        current_ = DiffHunk {};
        current_.old_start = old_start + 1;
        current_.new_start = new_start + 1;
        position_ = old_start;
    }

    std::span<const std::string_view> old_lines_;
    std::span<const std::string_view> new_lines_;
    size_t old_count_;
    EofNewlineChange change_;
    DiffHunk current_;
    size_t position_ = 0;
    size_t previous_old_end_ = 0;
    std::vector<DiffHunk> hunks_;
};

} // namespace

std::string trim_leading_whitespace(std::string_view line)
{
    // The newline is set aside so that trimming cannot take it as whitespace. "  \n" must become
    // "\n", not nothing, or the line indexes after it would shift.
    bool terminated = !line.empty() && line.back() == '\n';
    if (terminated)
        line.remove_suffix(1);
    std::string out(trim_start_unicode(line));
    if (terminated)
        out += '\n';
    return out;
}

FileDiff compute_buffer_diff(DiffKind kind, const std::optional<std::string>& old_text, std::string_view new_text,
    LeadingWhitespace leading_whitespace)
{
    // A missing old text is compared as an empty one.
    std::string_view old_view = old_text ? std::string_view(*old_text) : std::string_view();
    EofNewlineChange change = eof_newline_change(old_view, new_text);
    std::vector<std::string_view> old_lines = split_lines_borrowed(old_view);
    std::vector<std::string_view> new_lines = split_lines_borrowed(new_text);

    std::vector<LineChange> changes;
    size_t compared_old_count = old_lines.size();
    if (leading_whitespace == LeadingWhitespace::Ignore) {
        std::string old_compared = trimmed_text(old_lines);
        std::string new_compared = trimmed_text(new_lines);
        std::vector<std::string_view> old_compared_lines = split_lines_borrowed(old_compared);
        std::vector<std::string_view> new_compared_lines = split_lines_borrowed(new_compared);
        // Trimmed lines match the originals one to one, except that a last line of unterminated
        // whitespace vanishes: "a\n  " has two lines but compares as one. This count keeps
        // trailing context within the compared lines.
        compared_old_count = old_compared_lines.size();
        changes = diff_lines(old_compared_lines, new_compared_lines);
    } else {
        changes = diff_lines(old_lines, new_lines);
    }

    FileDiff diff { .hunks = {}, .kind = kind };
    // close adds a hunk even when no change was given, so texts that compare equal must return
    // before the builder is used.
    if (changes.empty())
        return diff;
    HunkBuilder builder(old_lines, new_lines, compared_old_count, change);
    for (size_t i = 0; i < changes.size(); ++i)
        builder.add(changes[i], i == 0);
    // add closes a hunk only when the next one starts, so the last one is still open here.
    builder.close();
    diff.hunks = builder.take();
    return diff;
}

} // namespace git::diff
