// The first page of the history of the repository named on the command line, as the Git
// page reads it, in a process of its own so that it can be timed and its peak memory
// measured beside `git rev-list`. Prints one commit id per row.

#include "git/history.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: git_history_once REPOSITORY COUNT\n");
        return 2;
    }
    auto page = git::history::list_commit_history(argv[1], static_cast<unsigned>(std::atoi(argv[2])));
    if (!page) {
        std::fprintf(stderr, "%s\n", page.error().to_string().c_str());
        return 1;
    }
    for (const auto& commit : *page)
        std::printf("%s\n", commit.id.c_str());
    return 0;
}
