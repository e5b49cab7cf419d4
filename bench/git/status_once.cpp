// One status read of the repository named on the command line, as the Git page's poll
// makes it, in a process of its own so that its peak memory can be measured. Prints one
// path per row.

#include "git/status.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: git_status_once REPOSITORY\n");
        return 2;
    }
    auto rows = git::status::list_repo_status(argv[1]);
    if (!rows) {
        std::fprintf(stderr, "%s\n", rows.error().to_string().c_str());
        return 1;
    }
    for (const auto& row : *rows)
        std::printf("%s\n", row.path.c_str());
    return 0;
}
