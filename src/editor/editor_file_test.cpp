#include "editor/editor_test_support.h"
#include "tests/support/fifo_trap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace editor {
namespace {

using git_test::ScratchRepo;
using namespace editor::test;
using namespace std::chrono_literals;

void write_plain_file(const std::string& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_plain_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct EditorFileTest : ::testing::Test {
    gui::test::TestApp t;
    ScratchRepo repo;
    std::vector<EditorEvent> events;
    gui::Subscription subscription;

    gui::Entity<Editor> open(const std::string& file, const std::string& text)
    {
        repo.write(file, text);
        repo.commit_all("add " + file);
        auto editor = Editor::new_with_paths(repo.path(), repo.file_path(file), t);
        subscription = t.app().subscribe<EditorEvent>(editor,
            [this](const gui::Entity<Editor>&, const EditorEvent& event, gui::App&) { events.push_back(event); });
        t.run_until_parked();
        return editor;
    }

    template<typename E> int count_events() const
    {
        return static_cast<int>(std::count_if(
            events.begin(), events.end(), [](const EditorEvent& e) { return std::holds_alternative<E>(e.kind); }));
    }
};

TEST_F(EditorFileTest, AnOutsideChangeReloadsACleanText)
{
    auto editor = open("notes.txt", "one\ntwo\n");
    place_caret(t, editor, 5);
    write_from_outside(repo, "notes.txt", "one\ntwo\nthree\n");
    t.advance_clock(Editor::kPollInterval);

    EXPECT_EQ(editor_text(t, editor), "one\ntwo\nthree\n");
    EXPECT_EQ(editor.read(t).selection(), (Selection { 0, 0 }));
    EXPECT_FALSE(editor.read(t).dirty());
    EXPECT_EQ(count_events<EditorEvent::Reloaded>(), 1);
}

TEST_F(EditorFileTest, AnOutsideChangeNeverReplacesUnsavedEdits)
{
    auto editor = open("notes.txt", "one\n");
    type(t, editor, "mine ");
    write_from_outside(repo, "notes.txt", "theirs\n");
    t.advance_clock(Editor::kPollInterval);

    EXPECT_EQ(editor_text(t, editor), "mine one\n");
    EXPECT_TRUE(editor.read(t).dirty());
    EXPECT_TRUE(editor.read(t).disk_changed());
    EXPECT_NE(editor.read(t).notice().value_or("").find("changed on disk"), std::string::npos);
    // The change is noticed once, not re-read on every tick.
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(count_events<EditorEvent::Reloaded>(), 0);

    editor.update(t.app(), [](Editor& e, gui::Context<Editor>& cx) { e.reload_discarding_edits(cx); });
    t.run_until_parked();
    EXPECT_EQ(editor_text(t, editor), "theirs\n");
    EXPECT_FALSE(editor.read(t).dirty());
    EXPECT_FALSE(editor.read(t).notice().has_value());
}

TEST_F(EditorFileTest, AFileWhoseTimeDidNotChangeIsNotReadAgain)
{
    auto editor = open("notes.txt", "one\n");
    auto time = std::filesystem::last_write_time(repo.file_path("notes.txt"));
    repo.write("notes.txt", "two\n");
    std::filesystem::last_write_time(repo.file_path("notes.txt"), time);
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(editor_text(t, editor), "one\n");
}

TEST_F(EditorFileTest, AnIndexChangeReloadsTheBasesWithoutTouchingTheText)
{
    auto editor = open("notes.txt", "one\n");
    repo.write("notes.txt", "one\ntwo\n");
    touch_later(repo.file_path("notes.txt"));
    t.advance_clock(Editor::kPollInterval);
    type(t, editor, "x");
    repo.git({ "add", "notes.txt" });
    touch_later(repo.path() + "/.git/index");
    t.advance_clock(Editor::kPollInterval);

    EXPECT_EQ(editor_text(t, editor), "xone\ntwo\n");
    ASSERT_TRUE(editor.read(t).git_state().bases.has_value());
    EXPECT_EQ(editor.read(t).git_state().bases->index, "one\ntwo\n");
}

TEST_F(EditorFileTest, SavingWritesTheTextAndClearsDirty)
{
    auto editor = open("run.sh", "echo hi\n");
    std::filesystem::permissions(repo.file_path("run.sh"), std::filesystem::perms::owner_all);
    type(t, editor, "# comment\n");
    ASSERT_TRUE(editor.read(t).dirty());
    editor.update(t.app(), [](Editor& e, gui::Context<Editor>& cx) { e.save(cx); });
    t.run_until_parked();

    EXPECT_EQ(repo.read("run.sh"), "# comment\necho hi\n");
    EXPECT_EQ(std::filesystem::status(repo.file_path("run.sh")).permissions(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(editor.read(t).dirty());
    EXPECT_EQ(count_events<EditorEvent::Saved>(), 1);
    // Its own write is not taken for an outside change.
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(count_events<EditorEvent::Reloaded>(), 0);
}

TEST_F(EditorFileTest, AFailedSaveSaysSoAndKeepsTheEdits)
{
    auto editor = open("notes.txt", "one\n");
    type(t, editor, "edit ");
    std::filesystem::remove(repo.file_path("notes.txt"));
    std::filesystem::create_directory(repo.file_path("notes.txt"));
    editor.update(t.app(), [](Editor& e, gui::Context<Editor>& cx) { e.save(cx); });
    t.run_until_parked();

    EXPECT_TRUE(editor.read(t).dirty());
    EXPECT_NE(editor.read(t).notice().value_or("").find("Could not save"), std::string::npos);
    EXPECT_EQ(count_events<EditorEvent::SaveFailed>(), 1);
    EXPECT_EQ(editor_text(t, editor), "edit one\n");
}

TEST_F(EditorFileTest, ATextThatIsNotUtf8IsReadOnlyWithItsReason)
{
    repo.write("data.bin", std::string("\xff\xfe\x01", 3));
    repo.commit_all("binary");
    auto editor = Editor::new_with_paths(repo.path(), repo.file_path("data.bin"), t);
    t.run_until_parked();
    type(t, editor, "overwrite");
    editor.update(t.app(), [](Editor& e, gui::Context<Editor>& cx) { e.save(cx); });
    t.run_until_parked();

    EXPECT_TRUE(editor.read(t).read_only());
    EXPECT_EQ(editor_text(t, editor), "");
    EXPECT_FALSE(editor.read(t).dirty());
    EXPECT_NE(editor.read(t).notice().value_or("").find("not valid UTF-8"), std::string::npos);
    EXPECT_EQ(repo.read("data.bin"), std::string("\xff\xfe\x01", 3));
}

TEST_F(EditorFileTest, AFileOutsideTheRepositoryEditsWithoutGitState)
{
    test_support::ScratchDir elsewhere;
    std::string path = elsewhere.string() + "/loose.txt";
    ASSERT_TRUE(write_file_atomically(path, "loose\n", LinkHandling::AsStored));
    auto editor = Editor::new_with_paths(repo.path(), path, t);
    t.run_until_parked();
    type(t, editor, "still ");
    t.advance_clock(1s);

    EXPECT_FALSE(editor.read(t).repo_file().has_value());
    EXPECT_FALSE(editor.read(t).git_state().bases.has_value());
    EXPECT_FALSE(editor.read(t).has_diffs());
    EXPECT_EQ(editor_text(t, editor), "still loose\n");
}

// A FIFO in place of the file is never opened: a reader would wait for a writer for
// ever, and the poll with it. The text stays, and a file put back is shown.
TEST_F(EditorFileTest, AFifoInPlaceOfTheFileIsNeverOpenedAndTheFileAfterItShows)
{
    auto editor = open("w.txt", "one\n");
    repo.remove("w.txt");
    {
        test_support::FifoTrap fifo(repo.file_path("w.txt"));
        touch_later(fifo.path());
        t.advance_clock(Editor::kPollInterval);
        t.advance_clock(Editor::kPollInterval);
        EXPECT_EQ(fifo.readers(), 0);
        EXPECT_EQ(editor_text(t, editor), "one\n");
    }
    repo.remove("w.txt");
    write_from_outside(repo, "w.txt", "two\n");
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(editor_text(t, editor), "two\n");
}

// A link in place of the file is what git stores: its text, the path it points to,
// shown read-only. What it points to is never read, so a change there shows nothing.
TEST_F(EditorFileTest, ALinkInPlaceOfTheFileShowsItsTextAsGitStoresIt)
{
    test_support::ScratchDir outside;
    std::string target = outside.string() + "/secret.txt";
    write_plain_file(target, "outside\n");
    auto editor = open("w.txt", "one\n");
    std::filesystem::create_symlink(target, repo.file_path("w.tmp"));
    std::filesystem::rename(repo.file_path("w.tmp"), repo.file_path("w.txt"));
    touch_link_later(repo.file_path("w.txt"));
    t.advance_clock(Editor::kPollInterval);
    t.advance_clock(1s);

    EXPECT_EQ(editor_text(t, editor), target);
    EXPECT_TRUE(editor.read(t).read_only());
    EXPECT_EQ(editor.read(t).read_only_reason(), ReadOnlyReason::SymbolicLink);
    EXPECT_TRUE(editor.read(t).notice().has_value());
    ASSERT_TRUE(editor.read(t).projection());
    std::vector<std::string> removed;
    for (const auto& row : editor.read(t).projection()->lines)
        if (const auto* line = std::get_if<projection::RemovedLine>(&row))
            removed.push_back(line->text.str());
    EXPECT_EQ(removed, std::vector<std::string> { "one" });

    write_plain_file(target, "changed outside\n");
    touch_later(target);
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(editor_text(t, editor), target);
    EXPECT_EQ(count_events<EditorEvent::Reloaded>(), 1);
}

// A save replaces the file by a rename and never writes through a link: one that took the
// file's place meanwhile stays as it is, and so does what it points to; the edits stay.
TEST_F(EditorFileTest, ASaveNeverWritesThroughALinkInPlaceOfTheFile)
{
    test_support::ScratchDir outside;
    std::string target = outside.string() + "/secret.txt";
    write_plain_file(target, "outside\n");
    auto editor = open("w.txt", "one\n");
    type(t, editor, "edit ");
    std::filesystem::create_symlink(target, repo.file_path("w.tmp"));
    std::filesystem::rename(repo.file_path("w.tmp"), repo.file_path("w.txt"));
    editor.update(t.app(), [](Editor& e, gui::Context<Editor>& cx) { e.save(cx); });
    t.run_until_parked();

    EXPECT_EQ(count_events<EditorEvent::SaveFailed>(), 1);
    EXPECT_NE(editor.read(t).notice().value_or("").find("symbolic link"), std::string::npos);
    EXPECT_TRUE(editor.read(t).dirty());
    EXPECT_EQ(editor_text(t, editor), "edit one\n");
    EXPECT_TRUE(std::filesystem::is_symlink(repo.file_path("w.txt")));
    EXPECT_EQ(std::filesystem::read_symlink(repo.file_path("w.txt")), target);
    EXPECT_EQ(read_plain_file(target), "outside\n");
}

// With watching on, as the application runs, an outside change is seen when it happens:
// nothing is polled while the file and the index stay as they are.
struct WatchedEditorFileTest : EditorFileTest {
    WatchedEditorFileTest() { set_file_watching(true); }
    ~WatchedEditorFileTest() override { set_file_watching(false); }

    void SetUp() override
    {
        if (!FileWatch::create({ repo.path() + "/probe", repo.path() + "/.git/index" }, LinkHandling::AsStored))
            GTEST_SKIP() << "no inotify watch on this filesystem";
    }

    // Lets the kernel's event arrive (the watch's answer then starts the settle timer),
    // then lets the settle pass: the clock moves far less than a poll interval.
    void settle_after_event(std::size_t timers_before)
    {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (t.clock().pending_timers() == timers_before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            t.run_until_parked();
        }
        t.advance_clock(Editor::kWatchSettle);
    }
};

TEST_F(WatchedEditorFileTest, AnIdleEditorSetsNoTimer)
{
    // A polling editor always has its next look pending; a watching one has nothing to do.
    auto editor = open("notes.txt", "one\n");
    t.advance_clock(10s);
    EXPECT_EQ(t.clock().pending_timers(), 0u);
    // Nor does a change it has looked at leave one behind.
    write_from_outside(repo, "notes.txt", "two\n");
    settle_after_event(0);
    EXPECT_EQ(editor_text(t, editor), "two\n");
    // The write's later events may still come from the watch's thread (a slow build takes
    // them late); a polling editor would keep a timer however long this goes on.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        t.advance_clock(10s);
        t.run_until_parked();
    } while (t.clock().pending_timers() != 0 && std::chrono::steady_clock::now() < deadline
        && (std::this_thread::sleep_for(10ms), true));
    EXPECT_EQ(t.clock().pending_timers(), 0u);
}

TEST_F(WatchedEditorFileTest, OutsideChangesShowWithoutAPollInterval)
{
    auto editor = open("notes.txt", "one\n");
    std::size_t timers = t.clock().pending_timers();
    write_from_outside(repo, "notes.txt", "one\ntwo\n");
    settle_after_event(timers);
    EXPECT_EQ(editor_text(t, editor), "one\ntwo\n");
    EXPECT_EQ(count_events<EditorEvent::Reloaded>(), 1);

    // git writes the index through a lock file renamed over it.
    repo.git({ "add", "notes.txt" });
    touch_later(repo.path() + "/.git/index");
    settle_after_event(timers);
    ASSERT_TRUE(editor.read(t).git_state().bases.has_value());
    EXPECT_EQ(editor.read(t).git_state().bases->index, "one\ntwo\n");

    // A save by rename, as other editors do, replaces the watched name.
    repo.write("notes.tmp", "three\n");
    touch_later(repo.file_path("notes.tmp"));
    std::filesystem::rename(repo.file_path("notes.tmp"), repo.file_path("notes.txt"));
    settle_after_event(timers);
    EXPECT_EQ(editor_text(t, editor), "three\n");
}

TEST_F(WatchedEditorFileTest, AFifoInPlaceOfTheFileIsNeverOpenedAndTheWatchGoesOn)
{
    auto editor = open("w.txt", "one\n");
    std::size_t timers = t.clock().pending_timers();
    repo.remove("w.txt");
    {
        test_support::FifoTrap fifo(repo.file_path("w.txt"));
        touch_later(fifo.path());
        settle_after_event(timers);
        EXPECT_EQ(fifo.readers(), 0);
        EXPECT_EQ(editor_text(t, editor), "one\n");
    }
    repo.remove("w.txt");
    write_from_outside(repo, "w.txt", "two\n");
    settle_after_event(timers);
    EXPECT_EQ(editor_text(t, editor), "two\n");
}

// Followed (a linked dotfile), a link that took the file's place is read at its target;
// the watch of the link's folder never sees that target change, so from then on the
// times are polled.
TEST_F(WatchedEditorFileTest, AFollowedLinkInPlaceOfTheFileIsPolledAtItsTarget)
{
    repo.write("w.txt", "one\n");
    auto editor = Editor::new_with_paths(
        repo.path(), repo.file_path("w.txt"), t, Editor::UntilShown::Work, LinkHandling::Follow);
    t.run_until_parked();
    std::size_t timers = t.clock().pending_timers();
    test_support::ScratchDir dotfiles;
    std::string target = dotfiles.string() + "/w.txt";
    write_plain_file(target, "linked\n");
    touch_later(target);
    std::filesystem::create_symlink(target, repo.file_path("w.tmp"));
    std::filesystem::rename(repo.file_path("w.tmp"), repo.file_path("w.txt"));
    settle_after_event(timers);
    EXPECT_EQ(editor_text(t, editor), "linked\n");
    EXPECT_FALSE(editor.read(t).read_only());

    write_plain_file(target, "changed\n");
    touch_later(target, 4);
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(editor_text(t, editor), "changed\n");
}

// A watch of whole folders, as the Git page keeps of a working tree: a change of any entry
// shows, a folder made or removed or an entry named structural says the folders to watch
// may be others, and reading an entry shows nothing.
TEST_F(WatchedEditorFileTest, AFolderWatchTakesAChangeOfAnyEntry)
{
    std::filesystem::create_directory(repo.file_path("src"));
    auto watch = FileWatch::create_for_folders({ repo.path(), repo.file_path("src") }, { ".gitignore" });
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->changed());
    const struct {
        const char* name;
        std::function<void()> change;
        bool structure;
    } cases[] = {
        { "a file written", [&] { repo.write("a.txt", "a\n"); }, false },
        { "a file in a subfolder", [&] { repo.write("src/b.txt", "b\n"); }, false },
        { "a file removed", [&] { std::filesystem::remove(repo.file_path("a.txt")); }, false },
        { "a folder made", [&] { std::filesystem::create_directory(repo.file_path("made")); }, true },
        { "an ignore file written", [&] { repo.write(".gitignore", "made/\n"); }, true },
        { "a folder removed", [&] { std::filesystem::remove(repo.file_path("made")); }, true },
    };
    for (const auto& c : cases) {
        c.change();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!watch->changed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms); // the rest of the change's events
        const FileWatch::Changes changes = watch->take_changes();
        EXPECT_TRUE(changes.any) << c.name;
        EXPECT_EQ(changes.structure, c.structure) << c.name;
    }
    EXPECT_EQ(read_plain_file(repo.file_path("src/b.txt")), "b\n");
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(watch->changed()) << "a read";
    EXPECT_FALSE(watch->take_changes().any);
}

TEST_F(WatchedEditorFileTest, AFolderMovedAwayFallsBackToPolling)
{
    std::filesystem::create_directory(repo.file_path("docs"));
    auto editor = open("docs/notes.txt", "one\n");
    std::size_t timers = t.clock().pending_timers();
    std::filesystem::rename(repo.file_path("docs"), repo.file_path("old-docs"));
    std::filesystem::create_directory(repo.file_path("docs"));
    write_from_outside(repo, "docs/notes.txt", "two\n");
    settle_after_event(timers);
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(editor_text(t, editor), "two\n");

    // The new folder is not watched: the times are polled again.
    write_from_outside(repo, "docs/notes.txt", "three\n");
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(editor_text(t, editor), "three\n");
}

} // namespace
} // namespace editor
