// The memory a parse holds at its peak, counted by this program's own allocator: every
// `new` of the process passes through it, the parser's arena included; and what the parse
// adds to the resident memory of the process, which also holds what the allocator keeps
// of the memory freed on each thread. A text of short lines or punctuation asks the parser
// for a few hundred bytes per byte; the parse stays within 100, showing the beginning of
// such a text and saying how much it left out. Long texts are converted in pieces on a pool
// of threads that live on, as the application's background pool does.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "gfm_markdown_viewer/parse.h"
#include "platform/base/thread_pool.h"
#include "platform/base/work_pool.h"

namespace {

std::atomic<std::size_t> live_bytes { 0 };
std::atomic<std::size_t> peak_bytes { 0 };

void* counted(void* block)
{
    if (!block)
        throw std::bad_alloc();
    const std::size_t now = live_bytes += malloc_usable_size(block);
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) { }
    return block;
}

void uncounted(void* block) noexcept
{
    if (!block)
        return;
    live_bytes -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size)
{
    return counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size)
{
    return counted(std::malloc(size ? size : 1));
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return counted(std::aligned_alloc(std::size_t(align), (size + std::size_t(align) - 1) & ~(std::size_t(align) - 1)));
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}
void operator delete(void* block) noexcept
{
    uncounted(block);
}
void operator delete[](void* block) noexcept
{
    uncounted(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    uncounted(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    uncounted(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    uncounted(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    uncounted(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    uncounted(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    uncounted(block);
}

namespace gfm_markdown_viewer {
namespace {

std::string repeated(std::string_view unit, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

std::string last_text(const Blocks& blocks)
{
    if (blocks.empty() || !blocks.back().as<Block::Paragraph>())
        return {};
    return inline_to_plain_text(blocks.back().as<Block::Paragraph>()->inlines);
}

// As many threads as the application's background pool has.
std::size_t background_threads()
{
    return std::max(2u, std::thread::hardware_concurrency()) - 1;
}

// A "Vm…:" figure of /proc/self/status, in bytes.
std::size_t status_bytes(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field))
            return std::stoull(line.substr(field.size())) * 1024;
    return 0;
}

// What parsing `text` adds at its peak to the resident memory of a child process started
// with the heap given back to the system, whose allocator then keeps what is freed (as it
// may, depending on what it served before) rather than giving it back on its own; none
// where the system cannot reset the peak. Unused under the sanitizer, which keeps freed
// memory back on purpose.
[[maybe_unused]] std::optional<std::size_t> resident_peak_growth(const std::string& text)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        malloc_trim(0);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        // The parent's pool has no threads here.
        platform::ThreadPool pool(background_threads());
        const platform::UsePartsPool use(platform::PartsPool::Compute, pool);
        std::size_t growth = SIZE_MAX;
        // Writing 5 sets the peak to what is resident now.
        if (std::ofstream("/proc/self/clear_refs") << "5" << std::flush) {
            const std::size_t before = status_bytes("VmRSS:");
            (void)parse_gfm(text);
            growth = status_bytes("VmHWM:") - before;
        }
        (void)!write(pipe_fds[1], &growth, sizeof growth);
        _exit(0);
    }
    close(pipe_fds[1]);
    std::size_t growth = SIZE_MAX;
    const bool read_all = pid > 0 && read(pipe_fds[0], &growth, sizeof growth) == sizeof growth;
    close(pipe_fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return read_all && growth != SIZE_MAX ? std::optional(growth) : std::nullopt;
}

TEST(ParseMemory, PeaksAtMostAHundredBytesPerByteOfText)
{
    constexpr std::size_t kBytes = std::size_t { 1 } << 20;
    struct Case {
        const char* name;
        std::string text;
        std::string first; // the plain text the document opens with
        bool cut;
    };
    std::string prose;
    for (int i = 0; prose.size() < kBytes; ++i)
        prose += "A sentence of plain prose, as a long comment has, number " + std::to_string(i) + ".\n";
    // Headed texts are converted in pieces first: where a piece does not fit its share,
    // the text is parsed again on one thread, after the pieces' memory was freed.
    std::string headed_prose;
    while (headed_prose.size() < kBytes * 3 / 8)
        headed_prose += "# Part\n\n" + prose.substr(0, 4000) + "\n\n";
    const std::string headed_lines = "# Part\n\n" + repeated("a\n", 4000);
    platform::ThreadPool pool(background_threads());
    const platform::UsePartsPool use(platform::PartsPool::Compute, pool);
    for (const Case& c : {
             Case { "one-character lines", repeated("a\n", kBytes), "a a a", true },
             Case { "one-character paragraphs", repeated("a\n\n", kBytes), "a", true },
             Case { "list items", repeated("- a\n", kBytes), "", true },
             Case { "emphasis", repeated("*a* ", kBytes), "a", true },
             Case { "brackets", repeated("[", kBytes), "[[[", true },
             Case { "prose", prose, "A sentence", false },
             Case { "headed one-character lines", repeated(headed_lines, kBytes), "", true },
             Case { "headed prose, then one-character lines", headed_prose + repeated(headed_lines, kBytes * 5 / 8), "",
                 true },

         }) {
        SCOPED_TRACE(c.name);
        const std::size_t before = live_bytes.load();
        peak_bytes = before;
        Blocks blocks = parse_gfm(c.text);
        const std::size_t peak = peak_bytes.load() - before;
        EXPECT_LE(peak, 100 * c.text.size()) << peak / c.text.size() << " bytes per byte";
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer holds freed memory back on purpose
        if (const auto resident = resident_peak_growth(c.text)) {
            EXPECT_LE(*resident, 100 * c.text.size()) << *resident / c.text.size() << " resident bytes per byte";
        }
#endif
        ASSERT_FALSE(blocks.empty());
        const std::string note = last_text(blocks);
        EXPECT_EQ(note.find("of this text are not shown") != std::string::npos, c.cut) << note;
        if (const auto* paragraph = blocks.front().as<Block::Paragraph>()) {
            EXPECT_TRUE(inline_to_plain_text(paragraph->inlines).starts_with(c.first));
        }
        // "… 737 KB of this text …": the densest text still shows a tenth of itself.
        if (c.cut) {
            EXPECT_LT(std::stod(note.substr(note.find(' ') + 1)) * 1024, 0.9 * double(c.text.size())) << note;
        }
    }
}

} // namespace
} // namespace gfm_markdown_viewer
