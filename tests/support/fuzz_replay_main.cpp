// The main of a fuzz target's replay program: feeds the target's entry point the empty
// input and every file under the folders (or the files) named on the command line, in
// name order. A finding aborts, as it does under the fuzzer. Finding no input at all is
// a failure too, so that a moved corpus never passes unseen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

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

} // namespace

int main(int argc, char** argv)
{
    feed({});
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
