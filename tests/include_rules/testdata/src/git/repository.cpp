#include "platform/base/error.h"

// Only here is libgit2 called.
int open(git_repository** repo, const char* path) { return git_repository_open(repo, path); }
