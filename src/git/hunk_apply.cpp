/*
 * Replays one hunk over a text in memory and stores results in the git index, the working tree or
 * both. Context and removed lines are compared with the base on the way, and a reversed hunk takes
 * the same path with added and removed exchanged as each line is looked up. For a repository file,
 * the current text is read, its replacement is computed in full, and only then is anything
 * written. Failures travel up as Result values through TRY.
 */
#include "git/hunk_apply.h"

#include "git/blob_content.h"
#include "git/libgit2.h"
#include "git/quote.h"
#include "git/repository.h"
#include "git/worktree_file.h"

#include <fmt/format.h>

#include <optional>

namespace git::diff {
namespace {

// The lines are views into the text given to split_base, which must outlive them. An empty text
// has no lines, whereas "\n" has one empty line and `final_newline` set.
struct BaseLines {
    std::vector<std::string_view> lines;
    bool final_newline = false;
};

// Pieces between line feeds; a carriage return stays part of its line.
BaseLines split_base(std::string_view base)
{
    BaseLines out;
    if (base.empty())
        return out;
    // Dropping the last line feed before splitting keeps it from producing an extra empty line:
    // "a\n" gives just "a", and "a\n\n" gives "a" and "".
    out.final_newline = base.back() == '\n';
    if (out.final_newline)
        base.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        size_t end = base.find('\n', start);
        if (end == std::string_view::npos) {
            out.lines.push_back(base.substr(start));
            break;
        }
        out.lines.push_back(base.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Reversal happens here, line by line, so the hunk itself is never rewritten and the replay loop
// needs no second version.
DiffLineKind effective_kind(DiffLineKind kind, Direction direction)
{
    if (direction == Direction::Forward || kind == DiffLineKind::Context)
        return kind;
    return kind == DiffLineKind::Added ? DiffLineKind::Removed : DiffLineKind::Added;
}

// Also true when `index` is the last line. apply_hunk_to_text uses it to tell a removed final
// newline from a removed empty line.
bool only_removals_follow(const DiffHunk& hunk, size_t index, Direction direction)
{
    for (size_t k = index + 1; k < hunk.lines.size(); ++k) {
        if (effective_kind(hunk.lines[k].kind, direction) != DiffLineKind::Removed)
            return false;
    }
    return true;
}

char sign(DiffLineKind kind)
{
    return kind == DiffLineKind::Added ? '+' : kind == DiffLineKind::Removed ? '-' : ' ';
}

// Stores `content` as the stage-0 entry of exactly `path` and writes the index.
Result<void> write_index_text(git_repository* repo, const std::string& path, std::string_view content)
{
    IndexPtr index = TRY(repository_index(repo));
    git_index_entry entry {};
    // The entry borrows the characters of `path`, so that string has to stay alive through the add
    // call.
    entry.path = path.c_str();
    entry.mode = GIT_FILEMODE_BLOB;
    // `existing` points into the index, so its fields are copied before the add below replaces
    // that entry.
    if (const git_index_entry* existing = git_index_get_bypath(index.get(), path.c_str(), 0)) {
        entry.mode = existing->mode;
        entry.uid = existing->uid;
        entry.gid = existing->gid;
    }
    entry.file_size = static_cast<uint32_t>(content.size());
    // This stores the content as a blob and updates the index in memory; the index file changes
    // only with git_index_write.
    TRY(check(git_index_add_from_buffer(index.get(), &entry, content.data(), content.size())));
    return check(git_index_write(index.get()));
}

} // namespace

// `j` is the 0-based base line to read next and `out` collects the result. Context advances both,
// a removed base line advances only `j`, and an added line grows only `out`. Output lines stay
// views into `base` and the hunk until the final join copies them.
Result<std::string> apply_hunk_to_text(std::string_view base, const DiffHunk& hunk, Direction direction)
{
    BaseLines split = split_base(base);
    const auto& lines = split.lines;
    size_t n = lines.size();
    uint64_t start = direction == Direction::Reverse ? hunk.new_start : hunk.old_start;
    // Starts are 1-based, and 0 also means the beginning. With two base lines, start 3 gives j =
    // 2, a valid place to append, whereas start 4 gives j = 3 and fails.
    size_t j = start == 0 ? 0 : static_cast<size_t>(start - 1);
    if (j > n)
        return platform::fail(fmt::format("hunk start {} beyond base length {}", start, n));

    // Each output line carries whether it ends with a line feed; the last one decides
    // the final newline, so additions, removals and the empty newline lines may come in
    // any order.
    struct OutputLine {
        std::string_view text;
        bool terminated;
    };
    auto base_line = [&](size_t i) { return OutputLine { lines[i], i + 1 < n || split.final_newline }; };
    std::vector<OutputLine> out;
    out.reserve(n + hunk.lines.size());
    for (size_t i = 0; i < j; ++i)
        out.push_back(base_line(i));

    for (size_t k = 0; k < hunk.lines.size(); ++k) {
        const DiffLine& line = hunk.lines[k];
        std::string_view text = line.text.view();
        switch (effective_kind(line.kind, direction)) {
        case DiffLineKind::Context:
            if (j >= n)
                return platform::fail(fmt::format("context line out of range at {}", j + 1));
            if (lines[j] != text)
                return platform::fail(
                    fmt::format("context mismatch at {}: expected {}, found {}", j + 1, quote(text), quote(lines[j])));
            out.push_back(base_line(j++));
            break;
        case DiffLineKind::Removed:
            // An empty removed line past the end (or standing where that side's text
            // ended, with only removals after it) removes the final newline.
            if (text.empty() && (j >= n || (!lines[j].empty() && only_removals_follow(hunk, k, direction)))) {
                if (!out.empty())
                    out.back().terminated = false;
                break;
            }
            if (j >= n)
                return platform::fail(fmt::format("remove line out of range at {}", j + 1));
            if (lines[j] != text)
                return platform::fail(
                    fmt::format("remove mismatch at {}: expected {}, found {}", j + 1, quote(text), quote(lines[j])));
            ++j;
            break;
        case DiffLineKind::Added:
            // An empty added line past the end gives the unterminated last line its
            // newline; without such a line it is a real empty line.
            if (text.empty() && j >= n && !out.empty() && !out.back().terminated) {
                out.back().terminated = true;
                break;
            }
            // The flag has an effect only if this is still the last output line at the end.
            out.push_back(OutputLine { text, !line.no_newline_at_eof });
            break;
        }
    }
    for (size_t i = j; i < n; ++i)
        out.push_back(base_line(i));

    std::string result;
    // Neighbouring lines are joined by a line feed whatever their flags say: adding "b" after an
    // unterminated "a" gives "a\nb\n".
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0)
            result += '\n';
        result.append(out[i].text);
    }
    if (!out.empty() && out.back().terminated)
        result += '\n';
    return result;
}

// Lines keep their order when reversed, so "-x", "+y" comes out as "+x", "-y".
std::string hunk_patch_text(std::string_view path, const DiffHunk& hunk, Direction direction)
{
    std::string old_range = format_hunk_range(hunk.old_start, hunk.old_lines);
    std::string new_range = format_hunk_range(hunk.new_start, hunk.new_lines);
    if (direction == Direction::Reverse)
        std::swap(old_range, new_range);
    std::string patch
        = fmt::format("diff --git a/{0} b/{0}\n--- a/{0}\n+++ b/{0}\n@@ -{1} +{2} @@\n", path, old_range, new_range);
    for (const DiffLine& line : hunk.lines) {
        patch += sign(effective_kind(line.kind, direction));
        patch.append(line.text.view());
        patch += '\n';
        // The marker refers to the line just before it, so it must follow that line directly.
        if (line.no_newline_at_eof)
            patch += "\\ No newline at end of file\n";
    }
    return patch;
}

Result<void> apply_hunk(const RepoFile& file, const DiffHunk& hunk, Direction direction, git_apply_location_t location)
{
    RepositoryPtr repo = TRY(open_worktree_repository(file.repo_root));
    std::string path = TRY(file.relative_path());
    // GIT_APPLY_LOCATION_BOTH equals neither constant, so it sets both flags.
    bool to_index = location != GIT_APPLY_LOCATION_WORKDIR;
    bool to_worktree = location != GIT_APPLY_LOCATION_INDEX;

    // Both results are computed before either is written, so a hunk that does not apply
    // to one side changes neither.
    std::optional<std::string> index_text;
    if (to_index) {
        IndexPtr index = TRY(repository_index(repo.get()));
        std::optional<std::string> staged = TRY(read_index_blob(repo.get(), index.get(), path));
        if (!staged)
            return platform::fail(quote(path) + " is not in the index");
        index_text = TRY(apply_hunk_to_text(*staged, hunk, direction));
    }
    std::optional<WorktreeFile> worktree;
    if (to_worktree) {
        worktree = TRY(read_worktree_file(file.repo_root, path));
        if (!worktree)
            return platform::fail(quote(path) + " is not in the working tree");
        // Only the bytes are replaced; the rest of what was read goes back unchanged to
        // write_worktree_file.
        worktree->bytes = TRY(apply_hunk_to_text(worktree->bytes, hunk, direction));
    }
    // The index goes first, so if writing it fails the working-tree file is not written.
    if (index_text)
        TRY(write_index_text(repo.get(), path, *index_text));
    if (worktree)
        TRY(write_worktree_file(file.repo_root, path, *worktree));
    return {};
}

// The staged text is replaced without being compared, so `content` must be the complete new text.
Result<void> write_index_content(const RepoFile& file, std::string_view content)
{
    RepositoryPtr repo = TRY(open_worktree_repository(file.repo_root));
    return write_index_text(repo.get(), TRY(file.relative_path()), content);
}

} // namespace git::diff
