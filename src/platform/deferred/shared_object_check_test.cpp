// The headers of a shared library, checked before the loader maps it: damage the file's
// size alone does not show is refused by what the headers say.

#include "platform/deferred/shared_object_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace platform::deferred {
namespace {

// The machine this program was built for, as its own ELF header names it.
Elf64_Half own_machine()
{
    // Only the first 64 bytes are read, into a zeroed header.
    Elf64_Ehdr header {};
    std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
    return header.e_machine;
}

// An ELF header and two program headers (one loadable segment of the file's first 4 KiB
// and its dynamic section), as a 4 KiB library of this machine starts.
struct Image {
    // `bytes` copies this object as it lies in memory, so the member order is the file layout: the
    // header in bytes 0 to 63, then two entries of 56 bytes, ending at 176.
    Elf64_Ehdr header {};
    Elf64_Phdr segments[2] {};

    Image()
    {
        std::memcpy(header.e_ident, ELFMAG, SELFMAG);
        header.e_ident[EI_CLASS] = ELFCLASS64;
        header.e_ident[EI_DATA] = ELFDATA2LSB;
        header.e_ident[EI_VERSION] = EV_CURRENT;
        header.e_type = ET_DYN;
        // Taken from the running program, so the machine check passes wherever the test is built.
        header.e_machine = own_machine();
        header.e_version = EV_CURRENT;
        // The table follows the header directly, which is where `segments` lies in this struct.
        header.e_phoff = sizeof(Elf64_Ehdr);
        header.e_phentsize = sizeof(Elf64_Phdr);
        header.e_phnum = 2;
        segments[0].p_type = PT_LOAD;
        segments[0].p_filesz = 4096;
        segments[0].p_memsz = 4096;
        segments[1].p_type = PT_DYNAMIC;
        // Ends at 3072 + 256 = 3328, inside the first segment, so the undamaged image needs
        // exactly 4096 bytes.
        segments[1].p_offset = 3072;
        segments[1].p_filesz = 256;
    }

    std::string bytes() const
    {
        std::string out(reinterpret_cast<const char*>(this), sizeof *this);
        // Zeros fill bytes 176 to 4095, so the content is as long as the first segment claims.
        out.resize(4096, '\0');
        return out;
    }
};

TEST(SharedObjectCheck, WhatTheHeadersSayMustHoldForTheFile)
{
    struct Case {
        const char* name;
        std::function<void(Image&)> damage;
        std::uint64_t file_size;
        std::string error; // empty: accepted
    };
    // Each case changes one thing in a good image or in the stated size. A dynamic section moved
    // to 8192 ends at 8192 + 256 = 8448. A table at UINT64_MAX - 8 plus its 112 bytes would wrap
    // to 103, so the message gives the offset instead of the end. A segment at UINT64_MAX - 100
    // with 256 bytes would wrap too. The count 60000 is above the limit of 512, while the entry
    // size in that message stays the correct 56.
    const std::vector<Case> cases {
        { "AWholeLibrary", [](Image&) {}, 4096, "" },
        { "ItsLastPageCut", [](Image&) {}, 4095, "truncated: the file has 4095 bytes, its segments reach byte 4096" },
        { "ADynamicSectionPastTheEnd", [](Image& image) { image.segments[1].p_offset = 8192; }, 4096,
            "truncated: the file has 4096 bytes, its segments reach byte 8448" },
        { "ProgramHeadersPastTheEnd", [](Image& image) { image.header.e_phoff = 4000; }, 4096,
            "truncated: the file has 4096 bytes, its program headers end at byte 4112" },
        { "ProgramHeadersAtAHugeOffset", [](Image& image) { image.header.e_phoff = UINT64_MAX - 8; }, 4096,
            "truncated: the file has 4096 bytes, its program headers end at byte 18446744073709551607" },
        { "ASegmentPastTheLargestOffset", [](Image& image) { image.segments[1].p_offset = UINT64_MAX - 100; }, 4096,
            "damaged program headers (a segment past the largest offset)" },
        { "TooManyProgramHeaders", [](Image& image) { image.header.e_phnum = 60000; }, 4096,
            "damaged program headers (60000 of 56 bytes)" },
        { "NoLoadableSegment", [](Image& image) { image.segments[0].p_type = PT_NOTE; }, 4096,
            "it has no loadable segments" },
        { "AProgram", [](Image& image) { image.header.e_type = ET_EXEC; }, 4096, "not a shared library (ELF type 2)" },
        { "A32BitLibrary", [](Image& image) { image.header.e_ident[EI_CLASS] = ELFCLASS32; }, 4096,
            "not a 64-bit little-endian ELF file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        c.damage(image);
        // The head is 4096 bytes in each case; the size passed beside it is what makes a file
        // count as cut.
        auto checked = check_shared_object(image.bytes(), c.file_size);
        // The error may be read only when the check failed, so an unexpected success is compared
        // as the word "accepted".
        if (c.error.empty())
            EXPECT_TRUE(checked) << checked.error().to_string();
        else
            EXPECT_EQ(checked ? std::string("accepted") : checked.error().to_string(), c.error);
    }
}

TEST(SharedObjectCheck, AShortStartIsNotReadPast)
{
    // Forty bytes include the magic but not the whole 64-byte header, so the size test must answer
    // before the header is copied.
    const std::string bytes = Image().bytes();
    EXPECT_EQ(check_shared_object(bytes.substr(0, 40), 40).error().to_string(),
        "truncated: the file has 40 bytes, an ELF header 64");
    // The literal is split because E is a hexadecimal digit and would otherwise join the \x7f
    // escape. Three bytes are one short of the magic, so the length test answers before any
    // comparison.
    EXPECT_EQ(check_shared_object("\x7f"
                                  "EL",
                  3)
                  .error()
                  .to_string(),
        "not an ELF file");
}

} // namespace
} // namespace platform::deferred
