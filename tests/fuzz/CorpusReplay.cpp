// Replays a fuzz target's corpus through its entry point in an ordinary build, so that every
// input that once found a fault is checked again by each test run, without clang. An input
// that faults shows as a crash or a sanitizer report of this test; the input's name is printed
// before it runs.
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The corpus of the target that this program replays: program <name>_corpus replays
// tests/fuzz/corpus/<name>.
std::string Corpus()
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const std::string suffix = "_corpus";
    const std::string target = program.substr(0, program.size() - std::min(program.size(), suffix.size()));
    return TestSupport::SourcePath("tests/fuzz/corpus/" + target);
}

TEST(FuzzCorpus, EveryInputRunsThrough)
{
    const std::string corpus = Corpus();
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "a corpus holds at least its seeds: " << corpus;
    for (const auto& input : inputs)
    {
        std::ifstream file(input, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s\n", input.filename().c_str());
        // libFuzzer never hands over a null pointer, even for an empty input.
        uint8_t none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
    }
}
