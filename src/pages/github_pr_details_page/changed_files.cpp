// The Changes tab's plain logic: statuses, diff refs, the binary test, the
// commit entries and the content search job.

#include "pages/github_pr_details_page/changed_files.h"

#include <algorithm>

#include "git/buffer_diff.h"
#include "git/store.h"
#include "git/text.h"
#include "gui/div.h"
#include "kit/list.h"
#include "kit/theme.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {

// Ignores surrounding whitespace and ASCII case, so " Renamed " gives Renamed. An unrecognized or
// empty status becomes Modified, which makes file_sides name the path on both sides.
FileStatus map_file_status(std::string_view status)
{
    const std::string text = ascii_lowercase(trim_unicode_whitespace(status));
    if (text == "added")
        return FileStatus::Added;
    if (text == "removed" || text == "deleted")
        return FileStatus::Deleted;
    if (text == "renamed")
        return FileStatus::Renamed;
    return FileStatus::Modified;
}

// The switch has no default, so a compiler that checks enum coverage can point out a new status.
// Until it gets a case, such a status would show as 'M'.
char status_letter(FileStatus status)
{
    switch (status) {
    case FileStatus::Added:
        return 'A';
    case FileStatus::Deleted:
        return 'D';
    case FileStatus::Renamed:
        return 'R';
    case FileStatus::Modified:
        break;
    }
    return 'M';
}

// Builds an immutable entry that can be shared without copying. An empty file name becomes
// "unknown", so the path is never empty.
std::shared_ptr<const GithubPrFileDiff> file_from_api(const api::GithubPullRequestFile& file)
{
    const FileStatus status = map_file_status(file.status);
    return std::make_shared<const GithubPrFileDiff>(GithubPrFileDiff {
        .path = file.filename.empty() ? std::string("unknown") : file.filename,
        .previous_path = status == FileStatus::Renamed ? file.previous_filename : std::nullopt,
        .status = status,
    });
}

// ---- diff refs and file sides ----

std::optional<GithubPrDiffRefs> resolve_diff_refs(const std::optional<api::GithubPullRequestDetails>& details,
    const std::map<std::string, api::GithubPullRequestCommit>& commits, const std::optional<std::string>& commit_filter)
{
    // Without the details neither the repositories nor the base and head commits are known.
    if (!details)
        return std::nullopt;
    const api::GithubRepository& base = details->repository;
    // When no head repository is given, the base repository serves for both sides.
    const api::GithubRepository& head = details->head_repository ? *details->head_repository : base;
    auto trimmed = [](std::string_view text) { return std::string(trim_unicode_whitespace(text)); };
    GithubPrDiffRefs refs;
    // A filter naming a commit that isn't in the map is treated like no filter, so the refs then
    // cover the whole pull request.
    auto commit = commit_filter ? commits.find(*commit_filter) : commits.end();
    if (commit != commits.end()) {
        // A single commit is compared with its parent, and both are read from the head repository.
        // If the parent is missing or blank, the pull request's base commit takes its place.
        const std::string parent = commit->second.parent_sha ? trimmed(*commit->second.parent_sha) : std::string();
        refs = { .base_owner = head.owner,
            .base_repo = head.repo,
            .base_ref = parent.empty() ? trimmed(details->base_sha) : parent,
            .head_owner = head.owner,
            .head_repo = head.repo,
            .head_ref = trimmed(commit->second.sha) };
    } else {
        // The merge base is preferred because a comparison with the base branch's own tip would
        // also show changes made there after the branches split.
        const std::string merge_base = trimmed(details->merge_base_sha);
        refs = { .base_owner = base.owner,
            .base_repo = base.repo,
            .base_ref = merge_base.empty() ? trimmed(details->base_sha) : merge_base,
            .head_owner = head.owner,
            .head_repo = head.repo,
            .head_ref = trimmed(details->head_sha) };
    }
    // Both sides need a ref to be read, so one blank ref makes the whole result empty.
    if (refs.base_ref.empty() || refs.head_ref.empty())
        return std::nullopt;
    return refs;
}

// Names the path to read on each side and leaves a side unset when the file doesn't exist there.
// An added file has only a head path and a deleted file only a base path.
FileSides file_sides(const GithubPrFileDiff& file)
{
    FileSides sides;
    switch (file.status) {
    case FileStatus::Added:
        sides.head_path = file.path;
        break;
    case FileStatus::Deleted:
        sides.base_path = file.path;
        break;
    case FileStatus::Renamed:
        // A rename without a recorded old path falls back to the current one, so the base side
        // still has a path.
        sides.base_path = file.previous_path.value_or(file.path);
        sides.head_path = file.path;
        break;
    case FileStatus::Modified:
        sides.base_path = file.path;
        sides.head_path = file.path;
        break;
    }
    return sides;
}

// ---- the binary test ----

bool looks_binary(std::string_view bytes)
{
    // Only this prefix is examined, which bounds the cost for large files; a NUL byte beyond it
    // goes unnoticed.
    std::string_view window = bytes.substr(0, kBinaryProbeBytes);
    if (window.find('\0') != std::string_view::npos)
        return true;
    // Only a window shorter than the data can cut a character. When the window covers all the
    // bytes, an incomplete ending is a real error and counts as binary.
    if (bytes.size() > kBinaryProbeBytes) {
        // A character the window's end cuts is judged by the bytes it has: drop an
        // incomplete lead sequence of at most three bytes at the end.
        std::size_t back = 0;
        // Steps back over continuation bytes, at most three, to reach the lead byte of the last
        // character.
        while (back < 3 && back < window.size()
            && (static_cast<unsigned char>(window[window.size() - 1 - back]) & 0xC0) == 0x80)
            ++back;
        // Fails when the window holds nothing but continuation bytes; indexing further back would
        // then wrap below zero.
        if (back < window.size()) {
            const auto lead = static_cast<unsigned char>(window[window.size() - 1 - back]);
            const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2
                : lead >= 0xE0 && lead <= 0xEF                      ? 3
                : lead >= 0xF0 && lead <= 0xF4                      ? 4
                                                                    : 1;
            // A window ending in E2 82 gives back = 1 and length 3, so 3 > 2 drops both bytes.
            // With E2 82 AC, back is 2 and 3 > 3 is false, so the complete character stays.
            if (length > back + 1)
                window.remove_suffix(back + 1);
        }
    }
    return !is_valid_utf8(window);
}

// An empty optional means the file is to be treated as text. A preview without an image marks a
// binary file that can't be shown as a picture.
std::optional<GithubPrBinaryPreview> build_binary_preview(
    std::string_view path, const std::optional<std::string>& bytes)
{
    const bool binary_name = file_preview_kind(path).kind == FilePreviewKind::Kind::Binary;
    // With no bytes to test, the file name alone decides.
    if (!bytes)
        return binary_name ? std::optional(GithubPrBinaryPreview {}) : std::nullopt;
    // Decoding is tried before the binary test, because image data would usually fail that test
    // and lose its picture.
    if (auto image = raster_image_from_bytes(path, *bytes))
        return GithubPrBinaryPreview { std::move(image) };
    if (binary_name || looks_binary(*bytes))
        return GithubPrBinaryPreview {};
    return std::nullopt;
}

// Compares the base text with the head text. A missing head counts as empty text, so a deleted
// file shows all its lines as removed.
git::diff::DiffSet diff_set_for(const GithubPrFileContents& contents, bool hide_whitespace)
{
    using namespace git::diff;
    const LeadingWhitespace whitespace = hide_whitespace ? LeadingWhitespace::Ignore : LeadingWhitespace::Compare;
    DiffSet set;
    set.combined = compute_buffer_diff(DiffKind::Combined, contents.base, contents.head.value_or(""), whitespace);
    // There are only two versions here, so the unstaged diff is a copy of the combined one under
    // another kind and isn't computed again.
    set.unstaged = set.combined.clone_with_kind(DiffKind::Unstaged);
    return set;
}

// ---- the commit filter ----

GithubPrCommitSelectItem GithubPrCommitSelectItem::all_changes(bool selected)
{
    // The missing sha is what tells this entry apart from a commit; render_item also leaves out
    // the hash column for it.
    return { .label = "All changes", .search_text = "all changes", .sha = std::nullopt, .selected = selected };
}

GithubPrCommitSelectItem GithubPrCommitSelectItem::for_commit(const api::GithubPullRequestCommit& commit, bool selected)
{
    std::string label = commit_subject(commit.message);
    const std::string author = commit.author ? commit.author->login : std::string("unknown");
    // Lowercased as one string below. Sha "abcdef1234", subject "Fix login" and author "octo" give
    // "abcdef1 fix login abcdef1234 octo", so each of these parts can be found.
    std::string search = commit.sha.substr(0, 7) + " " + label + " " + commit.sha + " " + author;
    return {
        .label = std::move(label), .search_text = git::to_lower_unicode(search), .sha = commit.sha, .selected = selected
    };
}

// Looks for the query as one piece in the lowercased text: "fix log" finds "Fix login", but "login
// fix" doesn't. A blank query matches each entry.
bool GithubPrCommitSelectItem::matches(std::string_view query) const
{
    const std::string needle = git::to_lower_unicode(trim_unicode_whitespace(query));
    return needle.empty() || search_text.find(needle) != std::string::npos;
}

gui::AnyElement GithubPrCommitSelectItem::render_item(gui::Window&, gui::App& app) const
{
    const kit::Theme& theme = kit::Theme::of(app);
    auto row = gui::h_flex().min_w(gui::px(0)).flex_grow().gap(gui::rems(0.5f)).text_size(gui::rems(0.8125f));
    if (sha)
        row.child(gui::div()
                      .flex_none()
                      .font_family(theme.mono_font_family)
                      .text_color(theme.colors.muted_foreground)
                      .child(sha->substr(0, 7)));
    return row.child(gui::div().min_w(gui::px(0)).flex_1().truncate().child(label));
}

gui::AnyElement GithubPrCommitSelectItem::render_selected(gui::Window&, gui::App& app) const
{
    return gui::div()
        .min_w(gui::px(0))
        .flex_grow()
        .truncate()
        .text_size(gui::rems(0.8125f))
        .text_color(kit::Theme::of(app).colors.foreground)
        .child(label);
}

// Puts the entry for all changes first and the commits after it in their given order. A blank
// filter selects the first entry; a sha that isn't listed selects none.
std::vector<GithubPrCommitSelectItem> commit_select_items(
    const std::vector<api::GithubPullRequestCommit>& commits, const std::optional<std::string>& commit_filter)
{
    const std::string chosen = commit_filter ? std::string(trim_unicode_whitespace(*commit_filter)) : std::string();
    std::vector<GithubPrCommitSelectItem> items;
    items.reserve(commits.size() + 1);
    items.push_back(GithubPrCommitSelectItem::all_changes(chosen.empty()));
    for (const auto& commit : commits)
        items.push_back(GithubPrCommitSelectItem::for_commit(commit, !chosen.empty() && chosen == commit.sha));
    return items;
}

// ---- the content search ----

namespace {

// The one text searched of a changed file whose versions the viewer holds.
const std::optional<std::string>& searched_side(const GithubPrFileContents& contents, FileStatus status)
{
    if (status == FileStatus::Deleted)
        return contents.base ? contents.base : contents.head;
    return contents.head ? contents.head : contents.base;
}

// Lowercases only the text, so the query must already be lowercase or its capitals will never
// match.
bool contains_query(std::string_view text, std::string_view query)
{
    return git::to_lower_unicode(text).find(query) != std::string::npos;
}

} // namespace

// Walks the scope and takes each changed file's text from the cheapest source: versions already
// held, then the shared search texts, then a fetch. Unchanged paths are collected and searched
// together in the local repository at the end. A cancelled run returns the matches found so far.
GithubPrTreeSearchResult perform_tree_text_search(const TreeSearchInput& input, const FileTextFetcher& fetch)
{
    GithubPrTreeSearchResult result;
    std::vector<std::string> local_paths;
    auto cancelled = [&] { return input.cancel && input.cancel->load(); };
    for (const std::string& path : input.scope) {
        if (cancelled()) {
            result.cancelled = true;
            return result;
        }
        auto file = input.files.find(path);
        // A path outside the changed files can only be searched locally; without a local
        // repository it is skipped.
        if (file == input.files.end()) {
            if (input.local_repo_path)
                local_paths.push_back(path);
            continue;
        }
        if (auto cached = input.file_contents.find(path); cached != input.file_contents.end()) {
            const auto& text = searched_side(cached->second, file->second.status);
            if (text && contains_query(*text, input.query))
                result.matches.insert(path);
            // Held versions settle the file even when neither side has text, so no fetch follows.
            continue;
        }
        std::optional<std::string> text;
        {
            // Held while one file is looked up and fetched, so an overlapping job waits
            // and then finds the text instead of fetching it again.
            std::unique_lock fetching(input.search_texts->fetch_mutex);
            // Checked again because waiting for the lock can take as long as another job's fetch.
            if (cancelled()) {
                result.cancelled = true;
                return result;
            }
            // Kept apart from text, so an entry that exists counts as looked up whatever it holds.
            bool known = false;
            {
                // The inner lock guards just the map and is released before the fetch, so a reader
                // that takes only this lock isn't held up by the network.
                std::scoped_lock lock(input.search_texts->mutex);
                if (auto it = input.search_texts->texts.find(path); it != input.search_texts->texts.end()) {
                    known = true;
                    text = it->second;
                }
            }
            if (!known) {
                // Nothing is stored here, so a later search with refs can still fetch the file.
                if (!input.refs)
                    continue;
                const GithubPrDiffRefs& refs = *input.refs;
                const bool removed = file->second.status == FileStatus::Deleted;
                // A deleted file exists only on the base side, so it is read there; other files
                // are read at the head ref.
                auto fetched = removed
                    ? fetch(refs.base_owner, refs.base_repo, file->second.previous_path.value_or(path), refs.base_ref)
                    : fetch(refs.head_owner, refs.head_repo, path, refs.head_ref);
                if (!fetched)
                    continue; // a failed read only makes the file not match
                text = std::move(*fetched);
                std::scoped_lock lock(input.search_texts->mutex);
                input.search_texts->texts.insert_or_assign(path, text);
            }
        }
        if (text && contains_query(*text, input.query))
            result.matches.insert(path);
    }
    // A local failure sets the error but keeps the matches already found among the changed files.
    if (input.local_repo_path && !local_paths.empty()) {
        auto found = git::store::search_repo_head_contents(*input.local_repo_path, local_paths, input.query);
        if (found)
            result.matches.insert(found->begin(), found->end());
        else
            result.error = "Failed to search local files: " + found.error().to_string();
    }
    return result;
}

} // namespace workspace::github_pr_details_page
