// A deferred library that cannot be loaded is an error that names it, its file and the
// reason, told once to the failure hook, never a crash: each broken copy below stands in
// the library's place. A truncated one took the whole process down with SIGBUS inside the
// loader, and every other one ended it through the stubs' panic.

#include "platform/deferred/deferred_library.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::deferred {
namespace {

namespace fs = std::filesystem;

// A `Library` as the generated code defines one, found in `folder` under `soname`.
struct TestLibrary {
    TestLibrary(std::string soname_, const fs::path& folder_, const std::vector<std::string>& functions)
        : soname(std::move(soname_))
        , folder(folder_.string())
        , slots(functions.size(), nullptr)
    {
        for (const std::string& function : functions) {
            offsets.push_back(static_cast<std::uint32_t>(names.size()));
            names.append(function).push_back('\0');
        }
        library.soname = soname.c_str();
        library.build_folder = folder.c_str();
        library.names = names.data();
        library.offsets = offsets.data();
        library.slots = slots.data();
        library.count = static_cast<unsigned>(functions.size());
    }
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;
    // A load's failure is kept for the process' life; a test's library ends with the test.
    ~TestLibrary() { delete library.failure; }

    std::string soname;
    std::string folder;
    std::string names;
    std::vector<std::uint32_t> offsets;
    std::vector<void*> slots;
    Library library;
};

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string& working_copy()
{
    static const std::string bytes = read_bytes(NORLA_LOAD_TEST_LIBRARY);
    return bytes;
}

const std::vector<std::string> kFunctions { "norla_load_test_answer", "norla_load_test_twice" };

// The failures the hook was told of while the object lives.
class HookRecord {
public:
    HookRecord()
    {
        previous_ = set_load_failure_hook([this](const Library& library, const Error& error) {
            told.emplace_back(library.soname, error.to_string());
        });
    }
    ~HookRecord() { set_load_failure_hook(std::move(previous_)); }

    std::vector<std::pair<std::string, std::string>> told;

private:
    LoadFailureHook previous_;
};

struct BrokenCopy {
    const char* name;
    // Puts the copy at `path`.
    std::function<void(const fs::path& path)> make;
    std::vector<std::string> functions;
    // What follows "could not load <soname> from <path>: ".
    std::string reason;
};

TEST(DeferredLibraryLoad, ABrokenCopyIsAnErrorNamingTheLibraryTheFileAndTheReason)
{
    const std::vector<BrokenCopy> copies {
        { "NotAnElfFile", [](const fs::path& path) { write_bytes(path, "#!/bin/sh\necho not a library\n"); },
            kFunctions, "not an ELF file" },
        { "EmptyFile", [](const fs::path& path) { write_bytes(path, ""); }, kFunctions, "the file is empty" },
        { "Folder", [](const fs::path& path) { fs::create_directory(path); }, kFunctions, "a folder, not a file" },
        // Its text and data segments start past the first page.
        { "TruncatedElf", [](const fs::path& path) { write_bytes(path, working_copy().substr(0, 4096)); }, kFunctions,
            "truncated: the file has 4096 bytes, its segments reach byte " },
        { "ElfForAnotherMachine",
            [](const fs::path& path) {
                std::string bytes = working_copy();
                bytes[18] = 40; // e_machine: 32-bit Arm
                bytes[19] = 0;
                write_bytes(path, bytes);
            },
            kFunctions, "built for another machine (ELF machine 40)" },
        { "ElfMissingAFunction", [](const fs::path& path) { write_bytes(path, working_copy()); },
            { "norla_load_test_answer", "norla_load_test_missing", "norla_load_test_twice" },
            "it has no function norla_load_test_missing" },
    };
    for (const BrokenCopy& copy : copies) {
        SCOPED_TRACE(copy.name);
        test_support::ScratchDir folder;
        const std::string soname = std::string("libnorla-load-test-") + copy.name + ".so.1";
        copy.make(folder / soname);
        TestLibrary test(soname, folder.path(), copy.functions);
        HookRecord hook;

        auto loaded = load(test.library);
        ASSERT_FALSE(loaded);
        const std::string expected = "could not load " + soname + " from " + (folder / soname).string() + ": ";
        EXPECT_EQ(loaded.error().to_string().substr(0, expected.size() + copy.reason.size()), expected + copy.reason);
        EXPECT_EQ(loaded.error().chain().size(), 1u) << "one message, so that its reader shows the library";
        EXPECT_EQ(test.slots, std::vector<void*>(copy.functions.size(), nullptr));

        // The first answer stands; the hook heard it once.
        auto again = load(test.library);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), loaded.error());
        ASSERT_EQ(hook.told.size(), 1u);
        EXPECT_EQ(hook.told[0], std::make_pair(soname, loaded.error().to_string()));
    }
}

TEST(DeferredLibraryLoad, ALibraryNoFolderHoldsIsTheLoadersAnswer)
{
    test_support::ScratchDir folder;
    TestLibrary test("libnorla-load-test-nowhere.so.1", folder.path(), kFunctions);
    HookRecord hook;
    auto loaded = load(test.library);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().to_string(),
        "could not load libnorla-load-test-nowhere.so.1: cannot open shared object file: No such file or directory");
    EXPECT_EQ(hook.told.size(), 1u);
}

TEST(DeferredLibraryLoad, AWorkingCopyFillsEverySlotAtOnce)
{
    test_support::ScratchDir folder;
    write_bytes(folder / "libnorla-load-test-working.so.1", working_copy());
    TestLibrary test("libnorla-load-test-working.so.1", folder.path(), kFunctions);
    HookRecord hook;
    ASSERT_TRUE(load(test.library));
    ASSERT_NE(test.slots[0], nullptr);
    ASSERT_NE(test.slots[1], nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(test.slots[0])(), 42);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(test.slots[1])(21), 42);
    EXPECT_TRUE(hook.told.empty());
}

TEST(DeferredLibraryLoad, TheLoaderFoldersComeBeforeTheBuildsFolder)
{
    // libc is in a system folder; a copy in the build's folder is not the one taken.
    test_support::ScratchDir folder;
    write_bytes(folder / "libc.so.6", "not a library");
    TestLibrary test("libc.so.6", folder.path(), {});
    auto found = find_library_file(test.library);
    ASSERT_TRUE(found);
    EXPECT_NE(found->parent_path(), folder.path());
}

} // namespace
} // namespace platform::deferred
