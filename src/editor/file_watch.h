#pragma once

// Learning from the kernel that a file changed, so that an editor showing it wakes only
// when something happened instead of looking at the file twice a second. One inotify
// instance and one thread serve the whole process; each watch names files, and the
// folders holding them are watched, so a file replaced by a rename (as editors save and
// as git writes its index) is still seen. A watch of whole folders (a working tree, for
// the Git page's status) takes any change of any entry in them.

#include "editor/file_io.h"
#include "gui/task.h"

#include <memory>
#include <string>
#include <vector>

namespace editor {

// Whether editors watch their files (the application turns it on at start). Off, they
// look at the modification times every poll interval, as they do wherever a watch cannot
// be had; tests that drive the clock by hand rely on that.
void set_file_watching(bool on);
bool file_watching();

class FileWatch {
public:
    // A watch of `paths` (absolute), each taking links as `links` says; null when the
    // kernel cannot give one that sees every change: no inotify, its limits reached, a
    // folder missing, a link to follow (its target changes where its folder's events do
    // not reach), or a filesystem whose files may change on another machine (network
    // and FUSE mounts). A link taken as stored is watched as any file in its folder.
    static std::unique_ptr<FileWatch> create(const std::vector<std::string>& paths, LinkHandling links);
    // A watch of every entry of `folders` (absolute): one made, written, changed in its
    // attributes, removed or moved, or a folder itself gone. Entries named in
    // `structural_names` count as changing which folders there are to watch, as folders
    // made, removed or moved do. Null as for `create` (no inotify, its limits, a folder
    // missing or on a network or FUSE mount).
    static std::unique_ptr<FileWatch> create_for_folders(
        const std::vector<std::string>& folders, std::vector<std::string> structural_names = {});
    // No callback of the watch runs once this returns.
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Finishes on the main thread at the next change of a watched file (at once when one
    // came since the last call), or when the watch broke.
    gui::Task<void> next_change();
    // A watched folder went away, was moved or its filesystem unmounted, or the kernel
    // gave up on the watch: changes may no longer be seen.
    bool broken() const;

    // What came since the last call, taken without waiting; any thread. `structure`: a
    // folder or a structural name among the changes, the watch broken, or events the
    // kernel dropped, so the folders to watch may be others now.
    struct Changes {
        bool any = false;
        bool structure = false;
    };
    Changes take_changes();
    // Whether a change came since `take_changes` last took them (or the watch broke),
    // without taking it; any thread.
    bool changed() const;

    struct State;

private:
    FileWatch(std::shared_ptr<State> state, std::vector<int> wds);
    static std::unique_ptr<FileWatch> watch(
        const std::vector<std::pair<std::string, std::string>>& entries, std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::vector<int> wds_; // the folders' watches
};

} // namespace editor
