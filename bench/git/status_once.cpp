// One status read of the repository named on the command line, as the Git page's poll
// makes it, in a process of its own so that its peak memory can be measured. Prints one
// path per row. Its scan's parts run on a pool the size of the application's blocking pool.

#include "git/status.h"
#include "platform/base/thread_pool.h"
#include "platform/base/work_pool.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: git_status_once REPOSITORY\n");
        return 2;
    }
    platform::ThreadPool pool(32);
    const platform::UsePartsPool use(platform::PartsPool::Blocking, pool);
    auto rows = git::status::list_repo_status(argv[1]);
    if (!rows) {
        std::fprintf(stderr, "%s\n", rows.error().to_string().c_str());
        return 1;
    }
    for (const auto& row : *rows)
        std::printf("%s\n", row.path.c_str());
    return 0;
}
