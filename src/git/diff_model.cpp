/*
 * Converts libgit2 lines into plain values, folds final-newline changes into one form and hashes a
 * hunk into its id. The order of calls matters: normalize_no_newline_hunk rewrites lines and
 * counts, and compute_hunk_id hashes both, so an id taken before the folding no longer fits the
 * hunk. Normalisation edits the hunk in place and leaves its id field alone; the caller stores the
 * id afterwards.
 */
#include "git/diff_model.h"

#include "git/text.h"

#include <blake3.h>
#include <fmt/format.h>

namespace git::diff {

std::optional<DiffLine> DiffLine::from_git_line(const git_diff_line& line)
{
    DiffLineKind kind;
    switch (line.origin) {
    case GIT_DIFF_LINE_CONTEXT:
        kind = DiffLineKind::Context;
        break;
    case GIT_DIFF_LINE_ADDITION:
        kind = DiffLineKind::Added;
        break;
    case GIT_DIFF_LINE_DELETION:
        kind = DiffLineKind::Removed;
        break;
    default:
        // The "no newline at end of file" markers have origins of their own and end here. The flag
        // is therefore false in every line returned, and a caller that meets a marker has to set
        // it on the line concerned.
        return std::nullopt;
    }
    std::string text = decode_lossy(std::string_view(line.content, line.content_len));
    // The stripped view is a prefix of text, so its length is enough to cut the string in place:
    // "a\r\n" shrinks from 3 characters to 1.
    text.resize(strip_line_terminator(text).size());
    return DiffLine { .text = SharedText(std::move(text)), .kind = kind, .no_newline_at_eof = false };
}

FileDiff FileDiff::clone_with_kind(DiffKind new_kind) const
{
    FileDiff copy = *this;
    copy.kind = new_kind;
    return copy;
}

// Looks at the last byte of each side only. An empty text counts as having no final newline, so
// going from "" to "a\n" is NewlineAdded.
EofNewlineChange eof_newline_change(std::string_view old_text, std::string_view new_text)
{
    bool old_ends = !old_text.empty() && old_text.back() == '\n';
    bool new_ends = !new_text.empty() && new_text.back() == '\n';
    if (!old_ends && new_ends)
        return EofNewlineChange::NewlineAdded;
    if (old_ends && !new_ends)
        return EofNewlineChange::NewlineRemoved;
    return EofNewlineChange::Unchanged;
}

std::string compute_hunk_id(const DiffHunk& hunk)
{
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    auto feed = [&](std::string_view bytes) { blake3_hasher_update(&hasher, bytes.data(), bytes.size()); };
    // The start numbers are part of the hash, so the same change at another position gets another
    // id. Changing any byte fed here or below changes the ids.
    feed(fmt::format("{},{},{},{}\n", hunk.old_start, hunk.old_lines, hunk.new_start, hunk.new_lines));
    for (const DiffLine& line : hunk.lines) {
        feed(line.kind == DiffLineKind::Added ? "+" : line.kind == DiffLineKind::Removed ? "-" : " ");
        feed(line.text.view());
        if (line.no_newline_at_eof)
            feed("\\ No newline at end of file");
        feed("\n");
    }
    uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
    std::string hex;
    hex.reserve(2 * BLAKE3_OUT_LEN);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (uint8_t byte : digest) {
        // The high half comes first, so byte 0x3f becomes "3f".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string format_hunk_range(uint64_t start, uint64_t count)
{
    if (count == 1)
        return fmt::format("{}", start);
    return fmt::format("{},{}", start, count);
}

namespace {

// A context line counts on both sides: " x" followed by "+" gives 1 old and 2 new lines.
void recount(DiffHunk& hunk)
{
    hunk.old_lines = 0;
    hunk.new_lines = 0;
    for (const DiffLine& line : hunk.lines) {
        if (line.kind != DiffLineKind::Added)
            ++hunk.old_lines;
        if (line.kind != DiffLineKind::Removed)
            ++hunk.new_lines;
    }
}

DiffLine empty_line(DiffLineKind kind)
{
    return DiffLine { .text = SharedText(), .kind = kind, .no_newline_at_eof = false };
}

} // namespace

void normalize_no_newline_hunk(DiffHunk& hunk, EofNewlineChange change)
{
    auto& lines = hunk.lines;
    // The size itself stands for "no changed line", since no index can reach it.
    size_t last_change = lines.size();
    for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].kind != DiffLineKind::Context) {
            last_change = i;
            break;
        }
    }

    if (last_change == lines.size()) {
        // Returning before recount leaves the counts as the caller set them.
        if (change == EofNewlineChange::Unchanged)
            return;
        lines.push_back(
            empty_line(change == EofNewlineChange::NewlineAdded ? DiffLineKind::Added : DiffLineKind::Removed));
        recount(hunk);
        return;
    }

    std::vector<DiffLine> out;
    out.reserve(lines.size() + 1);
    for (size_t j = 0; j < lines.size(); ++j) {
        bool folded = false;
        if (j + 1 < lines.size()) {
            const DiffLine& removed = lines[j];
            const DiffLine& added = lines[j + 1];
            bool pair = removed.kind == DiffLineKind::Removed && added.kind == DiffLineKind::Added
                && removed.text == added.text;
            bool flags_differ = removed.no_newline_at_eof != added.no_newline_at_eof;
            // Equal flags don't tell which side lost its newline, so change decides, and only for
            // the pair that ends at the last changed line. With "-x", "+x", "-y", "+z" last_change
            // is 3, so the x pair at 0 and 1 stays.
            bool at_eof_change = !flags_differ && change != EofNewlineChange::Unchanged && j + 1 == last_change;
            if (pair && (flags_differ || at_eof_change)) {
                DiffLineKind empty_kind;
                // A removed line without newline means the new side gained one: "-x" flagged and
                // "+x" become " x" and an empty added line.
                if (flags_differ)
                    empty_kind = removed.no_newline_at_eof ? DiffLineKind::Added : DiffLineKind::Removed;
                else
                    empty_kind
                        = change == EofNewlineChange::NewlineRemoved ? DiffLineKind::Removed : DiffLineKind::Added;
                out.push_back(
                    DiffLine { .text = removed.text, .kind = DiffLineKind::Context, .no_newline_at_eof = false });
                out.push_back(empty_line(empty_kind));
                // Steps over the added half, which the context line already covers.
                ++j;
                folded = true;
            }
        }
        if (!folded)
            out.push_back(lines[j]);
    }
    lines = std::move(out);
    recount(hunk);
}

// The pieces point into the caller's buffer, which must outlive them.
std::vector<std::string_view> split_lines_borrowed(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

std::string_view strip_line_terminator(std::string_view text)
{
    // Removes the whole run, so "a\r\r\n" becomes "a" and a lone "\n" becomes empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace git::diff
