/*
 * Runs TerminalSession against real shells: a test writes a small script, points $SHELL at it and
 * spawns a session in a scratch directory. Output is parsed on another thread, so the tests poll
 * with `eventually` until the screen, the exit message or a file written by the script shows the
 * expected state. Scripts ending in `exec cat` keep the child alive while its screen is examined.
 * The fixture changes the process-wide $SHELL and puts it back after the test.
 */
#include "terminal/session.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using namespace terminal::session;
using terminal::TermMode;
namespace fs = std::filesystem;

// The text area is 40 * 8 = 320 pixels wide and 10 * 16 = 160 high, the numbers the size query
// test expects back.
constexpr TerminalSize kSize { 40, 10, 8, 16 };

// Waits for a condition without timing anything: the bound only stops a hung test.
bool eventually(const std::function<bool()>& condition)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check, for a condition that came true during the final sleep.
    return condition();
}

// Builds one line per screen row with one byte per column, so an offset in a row is a column.
// Characters outside ASCII become '?', and trailing blanks are cut.
std::string screen_text(const ScreenSnapshot& snapshot)
{
    std::vector<std::string> rows(snapshot.rows);
    for (const auto& cell : snapshot.cells) {
        auto& row = rows[cell.row];
        // Spacer cells are missing from the snapshot, so the gap is filled first: after a wide
        // character in column 9 the row is 10 long, and the next cell, in column 11, pads it to
        // 11.
        row.resize(std::max(row.size(), cell.column), ' ');
        row += cell.character < 0x80 ? char(cell.character) : '?';
    }
    std::string text;
    for (auto& row : rows) {
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        text += row + "\n";
    }
    return text;
}

// A file that does not exist yet reads as an empty string, so callers can poll for one the shell
// is still to create.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Runs each test's shell as a small script: $SHELL names the login shell.
class SessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* shell = std::getenv("SHELL"))
            saved_shell_ = shell;
    }

    void TearDown() override
    {
        if (saved_shell_)
            setenv("SHELL", saved_shell_->c_str(), 1);
        else
            unsetenv("SHELL");
    }

    // The temporary stream closes the file at the end of its statement, so the script is complete
    // before it is made executable and run.
    void use_shell_script(const std::string& body)
    {
        const auto path = dir_ / "shell.sh";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        setenv("SHELL", path.c_str(), 1);
    }

    TerminalSession start(const std::string& script, TerminalSize size = kSize)
    {
        use_shell_script(script);
        auto session = TerminalSession::spawn(dir_, size);
        EXPECT_TRUE(session.has_value()) << session.error().to_string();
        return std::move(*session);
    }

    // Polls until the screen shows `text`, collecting clipboard stores on the way.
    bool wait_for_screen(TerminalSession& session, const std::string& text)
    {
        return eventually([&] {
            auto result = session.poll();
            clipboard_stores_.insert(
                clipboard_stores_.end(), result.clipboard_stores.begin(), result.clipboard_stores.end());
            return screen_text(session.snapshot()).find(text) != std::string::npos;
        });
    }

    // The session learns of the exit in poll(), so waiting on exit_message() alone would run into
    // the time limit.
    bool wait_for_exit(TerminalSession& session)
    {
        return eventually([&] {
            session.poll();
            return session.exit_message().has_value();
        });
    }

    test_support::ScratchDir scratch_;
    // Refers into `scratch_`, which must be declared first because members are initialized in
    // declaration order.
    const fs::path& dir_ = scratch_.path();
    std::optional<std::string> saved_shell_;
    std::vector<std::string> clipboard_stores_;
};

TEST_F(SessionTest, ShellRunsInTheDirectoryWithTheTerminalEnvironment)
{
    // The raw string needs its `sh` delimiter: the quote after `$(pwd)` would end a plain one.
    auto session = start(R"sh(printf '%s|%s|%s|%s' "$TERM" "$COLORTERM" "$TERM_PROGRAM" "$(pwd)"; exec cat)sh");
    const std::string expected = "xterm-256color|truecolor|Norla|" + dir_.string();
    // A line longer than 40 columns wraps, and screen_text puts a newline after each row, so just
    // the first row is compared: 31 characters of variables and separators, then the first 9 of
    // the directory.
    EXPECT_TRUE(wait_for_screen(session, expected.substr(0, 40))) << screen_text(session.snapshot());
    EXPECT_EQ(session.working_directory(), dir_);
    EXPECT_FALSE(session.exit_message());
    EXPECT_FALSE(session.title());
}

TEST_F(SessionTest, ExitStatusBecomesTheExitMessage)
{
    struct Case {
        const char* script;
        const char* message;
    };
    // A shell killed by a signal has no exit code, hence the shorter third message.
    const Case cases[] = {
        { "printf 'bye'; exit 0", "Shell exited with code 0." },
        { "exit 3", "Shell exited with code 3." },
        { "kill -KILL $$", "Shell exited." },
    };
    for (const auto& c : cases) {
        auto session = start(c.script);
        ASSERT_TRUE(wait_for_exit(session)) << c.script;
        EXPECT_EQ(session.exit_message(), c.message);
        EXPECT_EQ(session.snapshot().exit_message, c.message);
        session.send_text("ignored after the end");
    }
    auto session = start("printf 'last words'; exit 0");
    ASSERT_TRUE(wait_for_exit(session));
    EXPECT_NE(screen_text(session.snapshot()).find("last words"), std::string::npos) << "the last screen stays";
}

TEST_F(SessionTest, SpawnReportsDirectoryAndStartFailures)
{
    use_shell_script("exit 0");
    auto missing = TerminalSession::spawn(dir_ / "missing", kSize);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "Working directory does not exist: " + (dir_ / "missing").string());

    // The path exists, so a plain file passes the existence check and fails a step later, with the
    // PTY message and its own cause.
    std::ofstream(dir_ / "file") << "x";
    auto file = TerminalSession::spawn(dir_ / "file", kSize);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().chain().front(), "Failed to create PTY in " + (dir_ / "file").string());
    EXPECT_EQ(file.error().root_cause(), "not a directory");

    setenv("SHELL", (dir_ / "no-such-shell").c_str(), 1);
    auto no_shell = TerminalSession::spawn(dir_, kSize);
    ASSERT_FALSE(no_shell);
    EXPECT_EQ(no_shell.error().chain().front(), "Failed to create PTY in " + dir_.string());
    EXPECT_EQ(no_shell.error().root_cause(), "no such file or directory");
}

TEST_F(SessionTest, SnapshotCopiesTheVisibleScreen)
{
    // The first row holds "red" in columns 0–2, a space, "wide:" in 4–8, the wide character in 9
    // and 10, '|' in 11, "link" in 12–15 and a space in 16, which leaves the cursor in 17.
    auto session = start(R"sh(printf '\033]2;my title\007\033[31mred\033[0m wide:'
printf '\344\270\255|\033]8;;https://example.com\033\\link\033]8;;\033\\ \033]4;1;#00ff00\007'
exec cat)sh");
    ASSERT_TRUE(wait_for_screen(session, "link"));
    // The text after "link" (a space and a palette change) may arrive in a later read.
    ASSERT_TRUE(eventually([&] {
        session.poll();
        const auto current = session.snapshot();
        return current.cursor_column == 17u && current.colors[1] == terminal::core::Rgb { 0, 255, 0 };
    }));
    const auto snapshot = session.snapshot();
    EXPECT_EQ(snapshot.title, "my title");
    EXPECT_EQ(snapshot.rows, 10u);
    EXPECT_EQ(snapshot.columns, 40u);
    EXPECT_EQ(snapshot.cells.size(), 10u * 40u - 1) << "the wide character's spacer is left out";
    EXPECT_EQ(snapshot.cells[0].foreground, terminal::core::CellColor(terminal::core::NamedColor::Red));
    // Up to here the index equals the column. After the missing spacer it is one lower: index 10
    // holds column 11, index 11 the first letter of the link, and index 15 the space after it.
    const auto& wide = snapshot.cells[9];
    EXPECT_EQ(wide.character, U'中');
    EXPECT_EQ(snapshot.cells[10].column, 11u);
    EXPECT_EQ(snapshot.cells[10].character, U'|');
    ASSERT_TRUE(snapshot.cells[11].hyperlink);
    EXPECT_EQ(*snapshot.cells[11].hyperlink, "https://example.com");
    EXPECT_FALSE(snapshot.cells[15].hyperlink);
    EXPECT_EQ(snapshot.colors[1], (terminal::core::Rgb { 0, 255, 0 }));
    EXPECT_EQ(snapshot.cursor_row, 0);
    EXPECT_EQ(snapshot.cursor_column, 17u);
    EXPECT_EQ(snapshot.cursor_shape, terminal::core::CursorShape::Block);
    EXPECT_EQ(snapshot.mode, TermMode::Default);
}

TEST_F(SessionTest, ScrollbackAndSelectionsFollowTheDisplayOffset)
{
    // Thirty lines and the unfinished last one make 31 rows, so 21 of them go into history on a
    // 10-row screen.
    auto session = start(R"(i=1; while [ $i -le 30 ]; do echo "line $i"; i=$((i+1)); done
printf 'foo.bar baz'; exec cat)");
    ASSERT_TRUE(wait_for_screen(session, "foo.bar baz"));
    // Screen rows 0–8: "line 22" … "line 30", row 9: "foo.bar baz".
    EXPECT_EQ(session.selection_text({ { 9, 2 }, { 8, 0 } }), "line 30\nfoo");
    EXPECT_EQ(session.selection_text({ { 9, 4 }, { 99, 99 } }), "bar baz") << "clamped to the screen";
    // A dot does not end a word here but a space does, so the word around column 5 is "foo.bar",
    // columns 0 to 6.
    EXPECT_EQ(session.selection_range_for_mode({ 9, 5 }, { 9, 5 }, TerminalSelectionMode::Word),
        (TerminalSelectionRange { { 9, 0 }, { 9, 6 } }));
    EXPECT_EQ(session.selection_range_for_mode({ 9, 5 }, { 8, 1 }, TerminalSelectionMode::Line),
        (TerminalSelectionRange { { 8, 0 }, { 9, 39 } }));

    session.scroll_display(0);
    EXPECT_EQ(session.snapshot().display_offset, 0u);
    session.scroll_display(5);
    auto snapshot = session.snapshot();
    EXPECT_EQ(snapshot.display_offset, 5u);
    EXPECT_EQ(snapshot.cursor_row, 14) << "past the screen while scrolled back";
    EXPECT_EQ(screen_text(snapshot).substr(0, 8), "line 17\n");
    EXPECT_EQ(session.selection_text({ { 0, 0 }, { 0, 39 } }), "line 17");
    session.scroll_display(1000);
    EXPECT_EQ(session.snapshot().display_offset, 21u) << "stops at the oldest line";
    session.scroll_display(-1000);
    EXPECT_EQ(session.snapshot().display_offset, 0u);
}

TEST_F(SessionTest, PasteIsBracketedOnlyWhenTheShellAskedAndThenSanitized)
{
    struct Case {
        const char* enable;
        std::string expected;
    };
    const Case cases[] = {
        { "\\033[?2004h", "\x1b[200~a[201~bc\r\nd\x1b[201~" },
        { "",
            "a\x1b[201~b\x03"
            "c\r\nd" },
    };
    for (const auto& c : cases) {
        const auto out = dir_ / "received";
        fs::remove(out);
        // Raw mode keeps the tty from turning CR into LF or 0x03 into a signal, so the file holds
        // the exact bytes sent. "ready" is printed after stty, so seeing it means the mode is set.
        auto session
            = start(std::string("stty raw -echo; printf '") + c.enable + "ready'; exec cat > '" + out.string() + "'");
        ASSERT_TRUE(wait_for_screen(session, "ready"));
        session.send_text("");
        // The literal is split because the hex escape would take the following 'c' as another
        // digit. In bracketed mode ESC and 0x03 are dropped, and the rest of the false end marker
        // stays as plain text.
        session.paste("a\x1b[201~b\x03"
                      "c\r\nd");
        EXPECT_TRUE(eventually([&] { return read_file(out) == c.expected; })) << read_file(out);
    }
}

TEST_F(SessionTest, AnswersQueriesButNeverReadsTheClipboard)
{
    const auto out = dir_ / "received";
    // Asks to store "hi" (aGk= in base64), to read the clipboard, and to report the text area in
    // pixels. The file must hold the size report alone, so an answer to the clipboard read would
    // fail the comparison.
    auto session = start(
        "stty raw -echo; printf '\\033]52;c;aGk=\\007\\033]52;c;?\\007\\033[14t'; exec cat > '" + out.string() + "'");
    EXPECT_TRUE(eventually([&] { return read_file(out) == "\x1b[4;160;320t"; })) << read_file(out);
    ASSERT_TRUE(eventually([&] {
        auto result = session.poll();
        clipboard_stores_.insert(
            clipboard_stores_.end(), result.clipboard_stores.begin(), result.clipboard_stores.end());
        return !clipboard_stores_.empty();
    }));
    EXPECT_EQ(clipboard_stores_, std::vector<std::string> { "hi" });
}

TEST_F(SessionTest, ResizeReachesTheShellAndTheGrid)
{
    // `read` holds the script until the carriage return below, so `stty size`, which prints rows
    // before columns, runs after the resize.
    auto session = start("read line; stty size; exec cat");
    session.resize(kSize); // unchanged: nothing happens
    const TerminalSize bigger { 60, 12, 9, 18 };
    session.resize(bigger);
    EXPECT_EQ(session.size(), bigger);
    session.send_text("\r");
    EXPECT_TRUE(wait_for_screen(session, "12 60")) << screen_text(session.snapshot());
    const auto snapshot = session.snapshot();
    EXPECT_EQ(snapshot.rows, 12u);
    EXPECT_EQ(snapshot.columns, 60u);
}

TEST_F(SessionTest, DroppingTheSessionEndsAndReapsTheShell)
{
    const char* scripts[] = {
        "echo \"pid=$$.\"; exec cat",
        "trap '' HUP; echo \"pid=$$.\"; while :; do sleep 1; done", // ignores the hang-up
    };
    for (const char* script : scripts) {
        pid_t pid = 0;
        {
            auto session = start(script);
            // The dot follows the number, so once it shows, the process id is complete.
            ASSERT_TRUE(wait_for_screen(session, "."));
            const auto text = screen_text(session.snapshot());
            pid = std::atoi(text.substr(text.find("pid=") + 4).c_str());
            ASSERT_GT(pid, 0);
        }
        // A zombie would still answer to kill(pid, 0).
        EXPECT_TRUE(eventually([&] { return kill(pid, 0) != 0 && errno == ESRCH; })) << script;
    }
}

} // namespace
