// Runs a fuzz target over saved inputs without libFuzzer, so the seeds and the kept crash
// inputs run as ordinary tests in every build configuration.
//
//   <target>_replay FILE_OR_FOLDER...
//
// Each input is handed over as an exact-size heap copy, so a read past its end shows up
// under AddressSanitizer. Each file is named on standard error before it runs, so a failing
// one is named above the target's report. A folder that does not exist is skipped; no input
// at all fails.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

bool replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto copy = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(bytes.size(), 1));
    std::copy(bytes.begin(), bytes.end(), copy.get());
    // The file's name first, so a failing input is named before the target's report.
    std::fprintf(stderr, "%s\n", file.c_str());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const auto& entry : fs::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else if (fs::exists(path, error)) {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::size_t count = 0;
    for (const fs::path& file : files) {
        if (!replay(file)) {
            return 1;
        }
        ++count;
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
