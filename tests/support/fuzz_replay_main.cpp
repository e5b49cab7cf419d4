// The main of a fuzz target's replay program: feeds the target's entry point the empty
// input and every file under the folders (or the files) named on the command line, in
// name order. A finding aborts, as it does under the fuzzer. Finding no input at all is
// a failure too, so that a moved corpus never passes unseen. In a sanitizer build memory
// that an input left unreachable is a finding as well: the leak check runs after every
// input, so that the report names the input that leaked.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#if defined(__SANITIZE_ADDRESS__)
#define NORLA_REPLAY_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORLA_REPLAY_CHECKS_LEAKS 1
#endif
#endif

#if defined(NORLA_REPLAY_CHECKS_LEAKS)
// The sanitizer runtime's own (its header is not installed with GCC): reports what is
// leaked now and answers non-zero when anything is, without ending the program. It does
// nothing when leak detection is off (ASAN_OPTIONS=detect_leaks=0).
extern "C" int __lsan_do_recoverable_leak_check();
#endif

namespace {

std::vector<std::filesystem::path> inputs_under(const std::filesystem::path& start)
{
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_regular_file(start))
        inputs.push_back(start);
    else if (std::filesystem::is_directory(start))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(start))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// A copy of exactly the input's length, so that the sanitizers see a read past it; never
// a null pointer, as under the fuzzer.
void feed(const std::string& input)
{
    static const std::uint8_t none = 0;
    const std::vector<std::uint8_t> bytes(input.begin(), input.end());
    (void)LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
}

// False, after the sanitizer's report, when memory is leaked now.
bool nothing_leaked()
{
#if defined(NORLA_REPLAY_CHECKS_LEAKS)
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

// Ends a replay whose input leaked: the leak was reported, and the check at exit would
// only report it again.
[[noreturn]] void fail_on_leak(const char* input)
{
    std::fprintf(stderr, "memory leaked while replaying %s\n", input);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    feed({});
    if (!nothing_leaked())
        fail_on_leak("the empty input");
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& path : inputs_under(argv[i])) {
            std::ifstream file(path, std::ios::binary);
            const std::string input { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
            if (!file.good() && !file.eof()) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            std::fprintf(stderr, "%s\n", path.c_str());
            feed(input);
            if (!nothing_leaked())
                fail_on_leak(path.c_str());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    if (replayed == 0) {
        std::fprintf(stderr, "no input found\n");
        return 1;
    }
    return 0;
}
