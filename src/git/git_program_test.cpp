/*
 * Runs the real `git` in scratch folders to check arguments, captured output, exit codes, the
 * child's environment and the start error, then checks the joining of message details on made-up
 * outputs without a child.
 */
#include "git/git_program.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <cstdlib>

using git::CommandOutput;

TEST(GitProgram, PassesArgumentsVerbatimWithoutAShell)
{
    git_test::isolate_git_environment();
    test_support::ScratchDir dir;
    // With --sq-quote, `rev-parse` prints the remaining arguments quoted for a shell, a space
    // before each. Had a shell split "a b", run the substitution or expanded the star, the output
    // would differ.
    auto result = git::run_git(dir.string(), { "rev-parse", "--sq-quote", "a b", "$(echo x)", "it's", "*" });
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_TRUE(result->success());
    EXPECT_EQ(result->stdout_bytes, " 'a b' '$(echo x)' 'it'\\''s' '*'\n");
}

TEST(GitProgram, CapturesFailureOutputAndExitCode)
{
    git_test::isolate_git_environment();
    test_support::ScratchDir dir;
    auto result = git::run_git(dir.string(), { "rev-parse", "HEAD" });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success());
    EXPECT_TRUE(result->exited_normally);
    // Git exits with 128 on fatal errors.
    EXPECT_EQ(result->exit_code, 128);
    EXPECT_NE(result->stderr_bytes.find("not a git repository"), std::string::npos);
}

TEST(GitProgram, ChildSeesEmptyInputNoPromptAndExtraVariables)
{
    git_test::ScratchRepo repo;
    // Reads standard input to its end: must not block and must see nothing.
    auto hashed = git::run_git(repo.path(), { "hash-object", "--stdin" });
    ASSERT_TRUE(hashed);
    // The object id of an empty blob, which shows that no bytes arrived.
    EXPECT_EQ(hashed->stdout_bytes, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");

    // An alias starting with "!" runs as a shell command, so `env` prints the environment that git
    // received and passed on.
    auto env = git::run_git(repo.path(), { "-c", "alias.show-env=!env", "show-env" }, { { "GIT_EDITOR", ":" } });
    ASSERT_TRUE(env);
    EXPECT_NE(env->stdout_bytes.find("\nGIT_TERMINAL_PROMPT=0\n"), std::string::npos);
    EXPECT_NE(env->stdout_bytes.find("\nGIT_EDITOR=:\n"), std::string::npos);
    EXPECT_NE(env->stdout_bytes.find("\nHOME="), std::string::npos) << "the environment is inherited";
}

TEST(GitProgram, MissingProgramIsAStartError)
{
    git_test::isolate_git_environment();
    test_support::ScratchDir dir;
    // Copied because `setenv` may invalidate the pointer from `getenv`. The value is put back
    // before the assertions, so a failure here cannot leave later tests without `git`.
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.string().c_str(), 1);
    auto result = git::run_git(dir.string(), { "status" });
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "No such file or directory");
}

TEST(GitProgram, CommandOutputDetailsJoinsTrimmedStreams)
{
    struct Case {
        std::string err, out, expected;
    };
    // The last case holds a lone 0xFF byte, which is invalid UTF-8 and becomes U+FFFD, encoded as
    // EF BF BD.
    const Case cases[] = {
        { "  error: x \n", "", "error: x" },
        { "", "\n only stdout \n", "only stdout" },
        { "err", "out", "err\nout" },
        { " \n", "\t", "" },
        { "bad \xFF byte", "", "bad \xEF\xBF\xBD byte" },
    };
    for (const auto& c : cases) {
        CommandOutput output { .exited_normally = true, .exit_code = 1, .stdout_bytes = c.out, .stderr_bytes = c.err };
        EXPECT_EQ(git::commit::command_output_details(output), c.expected);
    }
}
