#include "pages/alpha/alpha.h"
#include "pages/beta/beta.h"
#include "pages/github_shared/rows.h"
#include "kit/button.h"
#include "shell/shell.h"

// Our own git_… names are not libgit2's, nor is what a comment says: git_repository_free().
std::string git_page_title(git_repository* repo) { return git_repository_path(repo); }
void git_status_refresh() { my_git_repository_open(); /* git_reference_lookup(&ref) */ }
void uses_another_page() { workspace::beta::detail::Row row; }
