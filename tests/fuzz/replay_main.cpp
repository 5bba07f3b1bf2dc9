// Runs a fuzz target once over each stored input, so the sanitizer build of the tests replays the corpus
// without a second, clang-only build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize);

namespace {

int Replay(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", APath.c_str());
        return 1;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "replaying %s\n", APath.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int AArgc, char** AArgv) {
    int failures = 0;
    int count = 0;
    for (int i = 1; i < AArgc; ++i) {
        const std::filesystem::path path(AArgv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(path);
        }
        for (const auto& file : files) {
            failures += Replay(file);
            ++count;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", count);
    // An empty corpus is a mistake in the build, not a pass.
    return failures == 0 && count > 0 ? 0 : 1;
}
