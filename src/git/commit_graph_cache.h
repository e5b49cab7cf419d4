#pragma once

// The commit-graph of an objects folder, parsed and checked once per version of its
// files. Checking every id is most of a load at a million commits (20 MB read); git
// replaces these files by renaming new ones over them and never writes them in place, so
// a graph whose files still have the same device, inode, size, modification and change
// time is the one checked before.

#include "git/commit_graph.h"

#include <filesystem>
#include <memory>

namespace git::commit_graph {

// What `CommitGraph::load(objects_dir)` gives, from the last few folders' graphs while
// their files are unchanged; null when there is no usable graph. Any thread.
std::shared_ptr<const CommitGraph> load_cached(const std::filesystem::path& objects_dir);

} // namespace git::commit_graph
