/*
 * Checks folder completion first as plain functions over a scratch home folder, then through the
 * dialog in a test window. The function tests follow a typed path from the cut into folder and
 * partial name, through the listing and the match, to the shared prefix that Tab can fill in, and
 * then to the acceptance of the whole path. The dialog test drives the same steps by keys and
 * clicks. The tests share the fixture's folder tree, and HOME points at it while a test runs, so
 * the dialog opens there instead of in the real home folder.
 */
#include "kit/folder_prompt_dialog.h"

#include "kit/root.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace kit {
namespace {

namespace fs = std::filesystem;

// A scratch home folder: projects/{alpha,alpine,beta}, .config, notes.txt and a link to
// projects.
class FolderPromptTest : public testing::Test {
protected:
    // HOME belongs to the whole process, so the constructor changes it for the length of one test
    // and the destructor puts it back. Both members are already built when this body runs, which
    // is why `home` can be used here.
    FolderPromptTest()
    {
        // The old value is copied into a string before `setenv`, because the pointer from `getenv`
        // may no longer hold it afterwards. An unset HOME leaves `old_home_` empty, which the
        // destructor tells apart from a HOME set to an empty text.
        if (const char* home = std::getenv("HOME"))
            old_home_ = home;
        setenv("HOME", home.string().c_str(), 1);
        for (const char* folder : { "projects/alpha", "projects/alpine", "projects/beta", ".config" })
            fs::create_directories(home / folder);
        // The temporary stream closes at the end of this statement, so the file is written before
        // a test looks at it.
        std::ofstream(home / "notes.txt") << "n\n";
        fs::create_directory_symlink(home / "projects", home / "linked");
    }
    // This body runs before the members are destroyed, so HOME stops naming the scratch folder
    // before `home` goes away.
    ~FolderPromptTest() override
    {
        if (old_home_)
            setenv("HOME", old_home_->c_str(), 1);
        else
            unsetenv("HOME");
    }

    test_support::ScratchDir home;

private:
    std::optional<std::string> old_home_;
};

TEST_F(FolderPromptTest, ListsSubfoldersOnlyUpToItsBoundAndTypeableNamesOnly)
{
    // The byte 0xff cannot occur in UTF-8, and the next name holds a line break, so both folders
    // exist on disk but must be missing from the list below.
    fs::create_directory(home / "bad\xff-name");
    fs::create_directory(home / "line\nbreak");
    // The link counts as a folder while notes.txt does not. Byte order puts the dot (0x2e) before
    // the letters.
    EXPECT_EQ(list_subfolders(home.path()), (std::vector<std::string> { ".config", "linked", "projects" }));
    EXPECT_TRUE(list_subfolders(home / "missing").empty());
    EXPECT_TRUE(list_subfolders(home / "notes.txt").empty());

    // With 40 folders and a limit of 10, the listing gives exactly 10 names, because no entry here
    // is a file that would use up part of the limit. Which 10 they are depends on the system, so
    // just the count is checked.
    for (int i = 0; i < 40; ++i)
        fs::create_directories(home / ("many/" + std::to_string(i)));
    EXPECT_EQ(list_subfolders(home / "many", 10).size(), 10u);
}

TEST_F(FolderPromptTest, CompletesFolderNamesAndHidesDotFoldersUntilADotIsTyped)
{
    const std::vector<std::string> names { ".config", ".local", "alpha", "alpine", "beta" };
    struct Case {
        const char* partial;
        std::vector<std::string> matches;
        std::string common;
    };
    // "al" matches alpha and alpine, which share "alp", so completion can add one letter before it
    // becomes ambiguous. A single match gives its whole name, and no match gives an empty prefix.
    const Case cases[] = {
        { "", { "alpha", "alpine", "beta" }, "" },
        { "al", { "alpha", "alpine" }, "alp" },
        { "b", { "beta" }, "beta" },
        { ".", { ".config", ".local" }, "." },
        { ".c", { ".config" }, ".config" },
        { "z", {}, "" },
    };
    for (const auto& c : cases) {
        auto matches = matching_folders(names, c.partial);
        EXPECT_EQ(matches, c.matches) << c.partial;
        EXPECT_EQ(common_prefix(matches), c.common) << c.partial;
    }
    // A shared prefix never ends inside a character.
    EXPECT_EQ(common_prefix({ "caf\xc3\xa9", "caf\xc3\xa8" }), "caf");

    struct Split {
        const char* typed;
        std::string folder, partial;
    };
    // The "~" is expanded when it stands alone or is followed by a slash; "~user/" stays as typed.
    // A text without a slash has an empty folder part and is a partial name as a whole.
    const Split splits[] = {
        { "/home/u/pro", "/home/u/", "pro" },
        { "/", "/", "" },
        { "~", "/h/", "" },
        { "~/src/x", "/h/src/", "x" },
        { "relative", "", "relative" },
        { "~user/x", "~user/", "x" },
    };
    for (const auto& s : splits) {
        auto split = split_typed_path(s.typed, "/h");
        EXPECT_EQ(split.folder, s.folder) << s.typed;
        EXPECT_EQ(split.partial, s.partial) << s.typed;
    }
}

TEST_F(FolderPromptTest, AcceptsOnlyAnExistingFolderByItsFullPath)
{
    const std::string h = home.string();
    struct Case {
        std::string typed;
        std::expected<std::string, std::string> expected;
    };
    // Trailing separators are dropped, but "/" has to survive that step. The link is answered by
    // its own path, not by the path of its target.
    const Case cases[] = {
        { h + "/projects/alpha", h + "/projects/alpha" },
        { h + "/projects/alpha//", h + "/projects/alpha" },
        { "~/projects", h + "/projects" },
        { "~", h },
        { "/", "/" },
        { h + "/linked", h + "/linked" },
        { "", std::unexpected("Type the path of a folder.") },
        { "projects", std::unexpected("Type a full path, starting with / or ~.") },
        { h + "/gone", std::unexpected("No folder at " + h + "/gone.") },
        { h + "/notes.txt", std::unexpected(h + "/notes.txt is not a folder.") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(accepted_folder(c.typed, h), c.expected) << c.typed;
}

// The dialog itself: it opens on the home folder, completes with Tab and a click, refuses
// what is not a folder under the input, and answers once, however it ends.
TEST_F(FolderPromptTest, TheDialogCompletesRefusesAndAnswers)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::AnyElement("Page"); });
    w.draw();
    DialogFolderPrompt prompt;

    // The outer optional tells whether the prompt has answered at all, the inner one whether the
    // answer is a folder. Without the outer one, a cancelled prompt would look like one still
    // open.
    std::optional<std::optional<std::string>> answer;
    auto ask = [&] {
        answer.reset();
        prompt.prompt_for_folder("Select a repository")
            .then([&](std::optional<std::string> folder) { answer = std::move(folder); })
            .detach();
        t.run_until_parked();
        w.draw();
    };
    // Completion depends on a folder read that runs off the UI thread, so pending work has to
    // finish before the draw that shows its suggestions.
    auto settle = [&] {
        t.run_until_parked();
        w.draw();
    };
    auto input_text = [&] { return w.find("folder-prompt-input")->text; };

    ask();
    EXPECT_EQ(w.find("alert-dialog-title")->text, "Select a repository");
    EXPECT_EQ(input_text(), home.string() + "/");
    // Hidden folders stay out until a dot is typed.
    EXPECT_EQ(w.find("folder-prompt-suggestion-0")->text, "linked/");
    EXPECT_EQ(w.find("folder-prompt-suggestion-1")->text, "projects/");
    EXPECT_FALSE(w.find("folder-prompt-suggestion-2"));

    // Just one folder starts with "pr", so Tab fills in the whole name and a slash, and the
    // suggestions move on to its sub-folders.
    w.simulate_text("pr");
    w.simulate_keystrokes("tab");
    settle();
    EXPECT_EQ(input_text(), home.string() + "/projects/");
    // Two folders match here, so Tab stops at "alp" and adds no slash; the click then replaces
    // that partial name with "alpine/".
    w.simulate_text("al");
    w.simulate_keystrokes("tab");
    settle();
    EXPECT_EQ(input_text(), home.string() + "/projects/alp");
    EXPECT_EQ(w.find("folder-prompt-suggestion-1")->text, "alpine/");
    w.simulate_click("folder-prompt-suggestion-1");
    settle();
    EXPECT_EQ(input_text(), home.string() + "/projects/alpine/");

    // Something else than a folder is refused in the dialog, which stays open.
    w.simulate_text("nothing");
    w.simulate_keystrokes("enter");
    settle();
    EXPECT_EQ(w.find("folder-prompt-refusal")->text, "No folder at " + home.string() + "/projects/alpine/nothing.");
    EXPECT_FALSE(answer);
    EXPECT_TRUE(has_active_dialog(w.window(), t.app()));

    // Seven backspaces remove the seven letters of "nothing". Enter then accepts
    // ".../projects/alpine/", and the answer comes without the last slash.
    w.simulate_keystrokes("backspace backspace backspace backspace backspace backspace backspace enter");
    settle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, home.string() + "/projects/alpine");
    EXPECT_FALSE(has_active_dialog(w.window(), t.app()));

    // Escape and Cancel answer nothing; OK answers the folder typed.
    ask();
    w.simulate_keystrokes("escape");
    settle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_FALSE(has_active_dialog(w.window(), t.app()));

    ask();
    w.simulate_click("alert-dialog-cancel");
    settle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);

    ask();
    // The new prompt starts at the home folder again, not at the folder answered before, so typing
    // "projects" is enough to name home/projects.
    w.simulate_text("projects");
    w.simulate_click("alert-dialog-ok");
    settle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, home.string() + "/projects");
}

} // namespace
} // namespace kit
