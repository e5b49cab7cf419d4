// The desktop services on a machine without a session bus (as in CI): the keychain
// fails instead of writing secrets anywhere, and the folder dialog falls back to a
// chooser program, here a fake one.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/platform/folder_prompt_desktop.h"
#include "gui/platform/keychain.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// Spins the Qt event loop (D-Bus replies, child processes) and the app until `task`
// finishes.
template<typename T> std::optional<T> wait(test::TestApp& t, Task<T> task)
{
    // Stays empty if the task has not finished within 20 seconds. When `T` is itself an optional,
    // the outer one tells whether the task finished and the inner one is its answer, which is why
    // the tests check both.
    std::optional<T> result;
    auto done = std::move(task).then([&](T value) { result = std::move(value); });
    QElapsedTimer clock;
    clock.start();
    // Both queues are turned in each round, because a reply that arrives through Qt may resume
    // work that is queued in the app, and the other way round.
    while (!result && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        t.run_until_parked();
    }
    return result;
}

// Sets an environment variable for the lifetime of the object and puts the former state back
// afterwards. The name is kept as a pointer, so it must outlive the object; string literals do.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : name_(name)
    {
        // Copied into a string because the pointer from `getenv` may not survive the `setenv`
        // below.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.toUtf8().constData(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that was not set before is removed again, which differs from setting it to an
        // empty text.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class DesktopServices : public testing::Test {
protected:
    test::TestApp t;
    // Declared before the environment members because their initialisers use its path; members are
    // built in order of declaration and destroyed in reverse, so the variables are restored before
    // the folder goes.
    QTemporaryDir home;
    // No socket exists at this address, so a connection to the session bus fails even on a
    // developer's machine that has a real one.
    ScopedEnv no_bus { "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norla-test-bus" };
    ScopedEnv home_env { "HOME", home.path() };
    ScopedEnv config_env { "XDG_CONFIG_HOME", home.path() + "/config" };
    ScopedEnv data_env { "XDG_DATA_HOME", home.path() + "/data" };
};

TEST_F(DesktopServices, KeychainWithoutASecretServiceFailsAndStoresNothing)
{
    const std::string secret = "s3cret-token-value";
    auto store = create_keychain_store();
    auto write = wait(t,
        store->write_credentials("norla_auth.test", "bearer", std::vector<std::uint8_t>(secret.begin(), secret.end())));
    ASSERT_TRUE(write.has_value()) << "the write never finished";
    // The outer optional says that the write finished, this inner result that it failed.
    ASSERT_FALSE(write->has_value());
    EXPECT_EQ(write->error().chain().front(), "write credentials \"norla_auth.test\"");
    // The error text may end up in a log, so it must not quote the secret.
    EXPECT_EQ(write->error().to_string().find(secret), std::string::npos);

    auto read = wait(t, store->read_credentials("norla_auth.test"));
    ASSERT_TRUE(read.has_value()) << "the read never finished";
    // Passes for an error as well as for a successful read that found nothing; just a returned
    // credential fails.
    EXPECT_FALSE(read->has_value() && read->value().has_value());

    // No clear-text fallback: nothing under the home folder holds the secret.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // The fixture points the config and data folders below `home`, so a file written to either of
    // them is found here too, hidden ones included.
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(secret.c_str())) << file.fileName().toStdString();
    }
}

// A stand-in for zenity: records its arguments and prints what `reply` holds, then exits
// with the code in `status`.
void write_fake_chooser(const QString& dir)
{
    // The script uses shell builtins alone, since the tests reduce PATH to its folder, and finds
    // its files through its own path in `$0`. `read` reports failure on a last line without a line
    // break but still fills the variable, so the files need none.
    QFile script(dir + "/zenity");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "here=${0%/*}\n"
                 "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                 "IFS= read -r reply < \"$here/reply\"\n"
                 "read -r status < \"$here/status\"\n"
                 "printf '%s\\n' \"$reply\"\n"
                 "exit \"$status\"\n");
    // Closing flushes the script before the first prompt can run it.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void write_file(const QString& path, const QString& text)
{
    QFile file(path);
    // Truncating keeps the rest of a longer earlier reply from trailing behind a shorter one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

TEST_F(DesktopServices, FolderPromptFallsBackToAChooserProgramAndKeepsOnlyExistingFolders)
{
    QTemporaryDir bin;
    write_fake_chooser(bin.path());
    // Hides chooser programs that are really installed, so the fake is the one found.
    ScopedEnv path { "PATH", bin.path() };
    QString repo = home.path() + "/my repo";
    ASSERT_TRUE(QDir().mkpath(repo));

    struct Case {
        const char* name;
        QString reply;
        int status;
        std::optional<std::string> expected;
    };
    // The fake prints the reply plus one line break, so the empty answer arrives as a single line
    // break and is empty once that is removed. "my repo" does exist below `home`, but it is
    // refused for being relative. The last case is absolute and exists, yet is a file.
    const Case cases[] = {
        { "chosen folder (blank in its name)", repo, 0, repo.toStdString() },
        { "cancelled", "", 1, std::nullopt },
        { "empty answer", "", 0, std::nullopt },
        { "a folder that does not exist", home.path() + "/gone", 0, std::nullopt },
        { "a relative path", "my repo", 0, std::nullopt },
        { "a file, not a folder", bin.path() + "/zenity", 0, std::nullopt },
    };
    auto prompt = create_desktop_folder_prompt();
    for (const auto& c : cases) {
        write_file(bin.path() + "/reply", c.reply);
        write_file(bin.path() + "/status", QString::number(c.status));
        auto answer = wait(t, prompt->prompt_for_folder("Select a repository"));
        ASSERT_TRUE(answer.has_value()) << c.name << ": the prompt never finished";
        EXPECT_EQ(*answer, c.expected) << c.name;
    }

    // The script rewrites this file on each run, so it holds the arguments of the last case. The
    // title on a single line shows that its blanks did not split it into several arguments.
    QFile args(bin.path() + "/args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll().toStdString(), "--file-selection\n--directory\n--title=Select a repository\n");
}

TEST_F(DesktopServices, FolderPromptWithNothingToAskAnswersNothing)
{
    QTemporaryDir empty_bin;
    ScopedEnv path { "PATH", empty_bin.path() };
    EXPECT_EQ(find_folder_chooser_command("Select a repository"), std::nullopt);
    auto answer = wait(t, create_desktop_folder_prompt()->prompt_for_folder("Select a repository"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
}

// Without a portal or a chooser program, the application's own prompt asks; a chooser
// program, when there is one, still comes before it.
TEST_F(DesktopServices, FolderPromptWithoutAChooserAsksTheLastResort)
{
    QTemporaryDir bin;
    ScopedEnv path { "PATH", bin.path() };
    auto own = std::make_shared<FakeFolderPrompt>();
    own->answer = home.path().toStdString();
    auto prompt = create_desktop_folder_prompt(own);
    auto answer = wait(t, prompt->prompt_for_folder("Select a repository"));
    ASSERT_TRUE(answer.has_value()) << "the prompt never finished";
    EXPECT_EQ(*answer, home.path().toStdString());
    EXPECT_EQ(own->prompts, (std::vector<std::string> { "Select a repository" }));

    // The same prompt object picks up the program that has just appeared, because PATH is searched
    // anew for each prompt.
    write_fake_chooser(bin.path());
    write_file(bin.path() + "/reply", home.path() + "/");
    // Exit code 1 means cancelled, although the reply names an existing folder. A cancelled
    // chooser is a final answer: the application's own prompt is not asked as well, so its count
    // stays at 1.
    write_file(bin.path() + "/status", "1");
    answer = wait(t, prompt->prompt_for_folder("Select a repository"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(own->prompts.size(), 1u);
}

} // namespace
} // namespace gui
