// Linked into every test: a failure outside any test (a suite's set-up or tear-down, a global environment)
// ends the run at once with status 1. gtest would otherwise mark the suite's tests "[  SKIPPED ]", and CTest
// counts any output holding that as a skip, so a broken fixture would pass as skipped tests.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

class TFailureOutsideTests : public testing::EmptyTestEventListener {
public:
    // gtest holds its own lock while it reports a result: the state is tracked here instead of asked for.
    void OnTestStart(const testing::TestInfo&) override { FInTest = true; }
    void OnTestEnd(const testing::TestInfo&) override { FInTest = false; }

    void OnTestPartResult(const testing::TestPartResult& AResult) override {
        if (FInTest || !AResult.failed())
            return;
        std::fprintf(stderr, "%s:%d: failure outside any test (a set-up or tear-down): %s\n",
                     AResult.file_name() ? AResult.file_name() : "(unknown)", AResult.line_number(),
                     AResult.message());
        std::fflush(nullptr);
        std::_Exit(1);
    }

private:
    bool FInTest = false;
};

// gtest owns and deletes the listeners it is given.
const bool GRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TFailureOutsideTests);
    return true;
}();

} // namespace
} // namespace pxh::test
