/*
 * Decides whether a file can be mapped as a shared object, from its size and its first bytes. The
 * path version opens the file, turns away what is not a regular file, reads up to 64 KiB and
 * passes both on to the in-memory check. That one moves from the magic to the ELF header to the
 * program header table, and each step proves the bounds the next read relies on, so their order
 * matters. The first check that does not hold supplies the reason returned.
 */
#include "platform/deferred/shared_object_check.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::deferred {
namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#else
constexpr int kMachine = EM_NONE; // not checked
#endif

// More than any linker writes (a library has about ten); a larger count is damage.
constexpr std::uint16_t kMaxProgramHeaders = 512;

// Copies the value out because a file offset need not be aligned for T. It checks no bounds: the
// caller must already know that offset + sizeof(T) fits in `bytes`.
template<typename T> T read_at(std::string_view bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

Result<void> check_segments(std::string_view head, const Elf64_Ehdr& header, std::uint64_t file_size)
{
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum > kMaxProgramHeaders)
        return fail(fmt::format("damaged program headers ({} of {} bytes)", header.e_phnum, header.e_phentsize));
    // A table at 4000 with two 56-byte entries ends at 4112. An offset near the 64-bit limit makes
    // this sum wrap to a small number, so the offset itself is compared with the file size first.
    const std::uint64_t table_end = header.e_phoff + std::uint64_t { header.e_phnum } * sizeof(Elf64_Phdr);
    if (header.e_phoff > file_size || table_end > file_size)
        return fail(fmt::format("truncated: the file has {} bytes, its program headers end at byte {}", file_size,
            header.e_phoff > file_size ? header.e_phoff : table_end));
    // The table may lie within the file and still beyond the bytes that were read; the loop below
    // reads only from `head`.
    if (table_end > head.size())
        return fail("its program headers lie past the first 64 KiB");

    std::uint64_t needed = 0;
    bool loadable = false;
    for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
        const auto segment = read_at<Elf64_Phdr>(head, header.e_phoff + std::size_t { i } * sizeof(Elf64_Phdr));
        if (segment.p_type == PT_LOAD)
            loadable = true;
        // A segment with no bytes in the file cannot reach past its end, whatever its offset says.
        // It still counts as loadable, since its type was looked at first.
        if (segment.p_filesz == 0)
            continue;
        // Keeps the sum below from wrapping, which would make a huge segment look small.
        if (segment.p_offset > UINT64_MAX - segment.p_filesz)
            return fail("damaged program headers (a segment past the largest offset)");
        // Segments of every type count here, not just the loadable ones.
        if (segment.p_offset + segment.p_filesz > needed)
            needed = segment.p_offset + segment.p_filesz;
    }
    if (!loadable)
        return fail("it has no loadable segments");
    if (needed > file_size)
        return fail(fmt::format("truncated: the file has {} bytes, its segments reach byte {}", file_size, needed));
    return {};
}

std::string errno_text(int error)
{
    return std::strerror(error);
}

} // namespace

Result<void> check_shared_object(std::string_view head, std::uint64_t file_size)
{
    if (file_size == 0)
        return fail("the file is empty");
    if (head.size() < SELFMAG || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0)
        return fail("not an ELF file");
    if (head.size() < sizeof(Elf64_Ehdr))
        return fail(fmt::format("truncated: the file has {} bytes, an ELF header {}", file_size, sizeof(Elf64_Ehdr)));
    const auto header = read_at<Elf64_Ehdr>(head, 0);
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return fail("not a 64-bit little-endian ELF file");
    if (header.e_type != ET_DYN)
        return fail(fmt::format("not a shared library (ELF type {})", header.e_type));
    if (kMachine != EM_NONE && header.e_machine != kMachine)
        return fail(fmt::format("built for another machine (ELF machine {})", header.e_machine));
    return check_segments(head, header, file_size);
}

Result<void> check_shared_object_file(const std::filesystem::path& path)
{
    // Non-blocking, so that a pipe in the library's place cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail("cannot open: " + errno_text(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat info { };
    // Asks the open descriptor, not the path, so the type and size belong to the file that is read
    // below.
    if (::fstat(fd, &info) != 0)
        return fail("cannot read: " + errno_text(errno));
    if (S_ISDIR(info.st_mode))
        return fail("a folder, not a file");
    if (!S_ISREG(info.st_mode))
        return fail("not a regular file");
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    // Sized to the smaller of the file and 64 KiB, so an empty file skips the loop and is reported
    // by the check.
    std::string head(size < kSharedObjectHeadBytes ? size : kSharedObjectHeadBytes, '\0');
    const std::size_t wanted = head.size();
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("cannot read: " + errno_text(errno));
        if (n == 0)
            break; // shorter than it said a moment ago
        got += static_cast<std::size_t>(n);
    }
    // The file shrank after its size was taken, so the bytes really read become both the head and
    // the size.
    if (got < wanted) {
        head.resize(got);
        return check_shared_object(head, got);
    }
    return check_shared_object(head, size);
}

} // namespace platform::deferred
