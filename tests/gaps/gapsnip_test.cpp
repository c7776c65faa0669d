// Gapsnip on real files: which bytes of a spaced file are kept, and the round
// trip through gapsew.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gaps_harness.h"

namespace gaps_test {
namespace {

struct KeepCase {
    const char* name;
    std::size_t source_size;
    const char* space;
    std::vector<std::pair<std::size_t, std::size_t>> kept;  // (offset, length) in the source
    const char* result;
};

// Shown by its name in test output.
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class GapsnipKeepTest : public ::testing::TestWithParam<KeepCase> {};

// The source is pseudo-random throughout, so its null spaces hold bytes other
// than zero: they must be dropped by count alone.
TEST_P(GapsnipKeepTest, KeepsOnlyTheBlocks) {
    const KeepCase& c = GetParam();
    TempDir dir;
    const std::string spaced = PseudoRandomBytes(c.source_size, 11);
    WriteFile(dir / "spaced", spaced);

    RunResult r = RunProgram(GAPSNIP_PROGRAM, {dir / "spaced", dir / "plain", c.space});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, StartAndResult(kGapsnipBanner, c.result));
    EXPECT_EQ(r.err, "");

    std::string expected;
    for (const auto& [offset, length] : c.kept) expected += spaced.substr(offset, length);
    EXPECT_EQ(ReadFile(dir / "plain"), expected);
    EXPECT_EQ(ReadFile(dir / "spaced"), spaced);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, GapsnipKeepTest,
    ::testing::Values(
        KeepCase{"Spaced5572", 5572, "1024", {{1024, 1024}, {3072, 1024}, {5120, 452}}, kComplete},
        KeepCase{"Spaced4096", 4096, "1024", {{1024, 1024}, {3072, 1024}}, kComplete},
        KeepCase{"OneByteAllSkipped", 1, "16", {}, kComplete},
        KeepCase{"OneNullSpaceAllSkipped", 16, "16", {}, kComplete},
        KeepCase{"OneByteAfterTheNullSpace", 17, "16", {{16, 1}}, kComplete},
        KeepCase{"EndsInsideTheSecondNullSpace", 37, "16", {{16, 16}}, kComplete},
        KeepCase{"EmptySource", 0, "1024", {}, kReadWriteError},
        KeepCase{"SpaceOne", 5, "1", {{1, 1}, {3, 1}}, kComplete},
        // Blocks larger than the 1 MiB buffers.
        KeepCase{"BlocksBeyondTheBuffer", 4500001, "1500000", {{1500000, 1500000}, {4500000, 1}},
                 kComplete}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

// What gapsew leaves after an empty source reads back as an empty file.
TEST(GapsnipTest, LoneNullSpaceGivesAnEmptyTarget) {
    TempDir dir;
    WriteFile(dir / "spaced", std::string(1024, '\0'));
    RunResult r = RunProgram(GAPSNIP_PROGRAM, {dir / "spaced", dir / "plain", "1024"});
    EXPECT_EQ(r.out, StartAndResult(kGapsnipBanner, kComplete));
    EXPECT_TRUE(Exists(dir / "plain"));
    EXPECT_EQ(ReadFile(dir / "plain"), "");
}

// Block sizes that do not divide the buffer size, so chunks straddle refills.
TEST(GapsnipTest, MatchesTheByteAtATimeModelAcrossBufferRefills) {
    struct Case {
        std::size_t source_size;
        const char* space;
        std::int64_t s;
    };
    const Case cases[] = {{5242887, "1000", 1000}, {2097169, "7", 7}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        const std::string spaced = PseudoRandomBytes(c.source_size, static_cast<std::uint32_t>(c.s));
        WriteFile(dir / "spaced", spaced);
        RunResult r = RunProgram(GAPSNIP_PROGRAM, {dir / "spaced", dir / "plain", c.space});
        EXPECT_EQ(r.out, StartAndResult(kGapsnipBanner, kComplete));
        EXPECT_TRUE(ReadFile(dir / "plain") == SnipModel(spaced, c.s).target);
    }
}

// Gapsnip undoes gapsew for every plain file of 1 to 3S + 1 bytes; a case a
// space, so that the cases' program starts can run side by side.
class GapsnipRoundTripTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GapsnipRoundTripTest, GivesEveryPlainFileBack) {
    const std::size_t s = GetParam();
    TempDir dir;
    const std::string space = std::to_string(s);
    for (std::size_t n = 1; n <= 3 * s + 1; ++n) {
        SCOPED_TRACE("S=" + space + " n=" + std::to_string(n));
        const std::string plain = PseudoRandomBytes(n, static_cast<std::uint32_t>(n * 131 + s));
        WriteFile(dir / "plain", plain);
        RunResult sew = RunProgram(GAPSEW_PROGRAM, {dir / "plain", dir / "spaced", space});
        ASSERT_EQ(sew.out, StartAndResult(kGapsewBanner, kComplete));
        ASSERT_EQ(ReadFile(dir / "spaced").size(), n + s * ((n + s - 1) / s));
        RunResult snip = RunProgram(GAPSNIP_PROGRAM, {dir / "spaced", dir / "back", space});
        ASSERT_EQ(snip.out, StartAndResult(kGapsnipBanner, kComplete));
        ASSERT_EQ(ReadFile(dir / "back"), plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Spaces, GapsnipRoundTripTest, ::testing::Values(1, 2, 3, 7, 16),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "S" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace gaps_test
