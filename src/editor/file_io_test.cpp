/*
 * Runs the editor's file loading and atomic saving against real files, so the outcome rests on
 * what git, the filesystem and the kernel do. The load test builds one repository whose files each
 * sit in a different state, then passes them all through a table of expected results. The save
 * tests write into a scratch folder, read the result back and count the folder's entries, which
 * shows whether a save left anything beside its target.
 */
#include "editor/file_io.h"

#include "tests/support/fifo_trap.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace editor {
namespace {

using git_test::ScratchRepo;

TEST(LoadFileForEditor, FilesThatCannotBeEditedLoadReadOnlyWithTheirReason)
{
    // staged.txt ends up with "head" in the commit, "staged" in the index and nothing on disk, so
    // the text that loads tells which source wins.
    ScratchRepo repo;
    repo.write("staged.txt", "head\n");
    repo.write("head_only.txt", "only in head\n");
    repo.commit_all("base");
    repo.write("staged.txt", "staged\n");
    repo.git({ "add", "staged.txt" });
    repo.remove("staged.txt");
    // With --cached git drops only the index entry and leaves the file on disk, so the separate
    // remove below is needed before HEAD is the one place that still has it.
    repo.git({ "rm", "--cached", "-q", "head_only.txt" });
    repo.remove("head_only.txt");
    // The length is given because the literal holds a zero byte, where a plain C string would end:
    // three bytes, then the five of " text".
    repo.write("binary.bin", std::string("\xff\xfe\x00 text", 8));
    repo.write("plain.cpp", "int x;\n");
    std::filesystem::create_directory(repo.file_path("folder.txt"));
    std::filesystem::create_symlink(repo.file_path("plain.cpp"), repo.file_path("link.cpp"));
    test_support::FifoTrap fifo(repo.file_path("pipe.txt"));

    struct Case {
        std::string file;
        std::string text;
        bool read_only;
        std::optional<ReadOnlyReason> reason;
        bool raw_bytes;
    };
    // nowhere.txt is in neither work tree, index nor commit, so it shares the reason of the two
    // deleted files but has no text to show.
    const std::vector<Case> cases {
        { "plain.cpp", "int x;\n", false, std::nullopt, false },
        { "staged.txt", "staged\n", true, ReadOnlyReason::MissingFromWorkTree, false },
        { "head_only.txt", "only in head\n", true, ReadOnlyReason::MissingFromWorkTree, false },
        { "nowhere.txt", "", true, ReadOnlyReason::MissingFromWorkTree, false },
        { "binary.bin", "", true, ReadOnlyReason::NotUtf8, true },
        { "folder.txt", "", true, ReadOnlyReason::Unreadable, false },
        // Never opened: a reader would wait for a writer.
        { "pipe.txt", "", true, ReadOnlyReason::Unreadable, false },
        // What git stores for a link: the path it points to.
        { "link.cpp", repo.file_path("plain.cpp"), true, ReadOnlyReason::SymbolicLink, false },
    };
    for (const auto& c : cases) {
        // Link handling is left to its default here, which the link.cpp row expects to be the link
        // as stored.
        EditorFileLoad load = load_file_for_editor(repo.path(), repo.file_path(c.file));
        EXPECT_EQ(load.text, c.text) << c.file;
        EXPECT_EQ(load.read_only, c.read_only) << c.file;
        EXPECT_EQ(load.read_only_reason, c.reason) << c.file;
        EXPECT_EQ(load.raw_bytes.has_value(), c.raw_bytes) << c.file;
    }
    EXPECT_EQ(fifo.readers(), 0);
    // Followed, a link loads its target's text to edit.
    EditorFileLoad followed = load_file_for_editor(repo.path(), repo.file_path("link.cpp"), LinkHandling::Follow);
    EXPECT_EQ(followed.text, "int x;\n");
    EXPECT_FALSE(followed.read_only);
    EXPECT_EQ(load_file_for_editor(repo.path(), repo.file_path("plain.cpp")).language, "cpp");
    EXPECT_TRUE(load_file_for_editor(repo.path(), repo.file_path("plain.cpp")).index_mtime.has_value());
}

TEST(WriteFileAtomically, ReplacesTheFileKeepingItsMode)
{
    test_support::ScratchDir dir;
    std::string path = dir.string() + "/script.sh";
    ASSERT_TRUE(write_file_atomically(path, "old\n", LinkHandling::AsStored));
    // The execute bits in 0751 are not ones a newly created file gets by default, so finding them
    // after the second save shows they were carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
    ASSERT_TRUE(write_file_atomically(path, "new\n", LinkHandling::AsStored));
    EXPECT_EQ(read_text_file(path, LinkHandling::AsStored).value().text, "new\n");
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // Taken as stored, a link is neither written through nor replaced: the save fails.
    std::string link = dir.string() + "/link.sh";
    std::filesystem::create_symlink(path, link);
    auto refused = write_file_atomically(link, "over link\n", LinkHandling::AsStored);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("symbolic link"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_text_file(path, LinkHandling::AsStored).value().text, "new\n");
    EXPECT_EQ(read_text_file(link, LinkHandling::AsStored).value().text, path);
    // Followed (a linked dotfile), a save rewrites its target and keeps the link.
    ASSERT_TRUE(write_file_atomically(link, "through link\n", LinkHandling::Follow));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_text_file(path, LinkHandling::AsStored).value().text, "through link\n");
}

TEST(WriteFileAtomically, AFailedWriteLeavesTheOldFile)
{
    test_support::ScratchDir dir;
    std::string path = dir.string() + "/notes.txt";
    ASSERT_TRUE(write_file_atomically(path, "kept\n", LinkHandling::AsStored));

    // A file size limit makes the write fail half-way, as a full disk would.
    struct rlimit saved { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, the write past the limit returns an error
    // instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, since a hard limit once lowered cannot be raised again
    // without privilege.
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = write_file_atomically(path, std::string(100000, 'x'), LinkHandling::AsStored);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    // Checked only now that the limit and signal handler are restored: a failed ASSERT leaves the
    // test at once and would pass both on to later tests.
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().to_string().find("write"), std::string::npos);
    EXPECT_EQ(read_text_file(path, LinkHandling::AsStored).value().text, "kept\n");
    // One entry means the partly written data was not left behind under another name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
} // namespace editor
