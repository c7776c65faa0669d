// Gapsew on real files: the spaced layout, byte for byte.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gaps_harness.h"

namespace gaps_test {
namespace {

// A run of `length` zero bytes, or `length` plain bytes from offset `from`.
struct Segment {
    bool zeros;
    std::size_t from;
    std::size_t length;
};
Segment Zeros(std::size_t length) { return {true, 0, length}; }
Segment Plain(std::size_t from, std::size_t length) { return {false, from, length}; }

struct LayoutCase {
    const char* name;
    std::size_t plain_size;
    const char* space;
    std::vector<Segment> layout;
    const char* result;
};

// Shown by its name in test output.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class GapsewLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GapsewLayoutTest, WritesTheSpacedLayout) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    const std::string plain = PseudoRandomBytes(c.plain_size, 7);
    WriteFile(dir / "plain", plain);

    RunResult r = RunProgram(GAPSEW_PROGRAM, {dir / "plain", dir / "spaced", c.space});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, StartAndResult(kGapsewBanner, c.result));
    EXPECT_EQ(r.err, "");

    std::string expected;
    for (const Segment& s : c.layout) {
        expected += s.zeros ? std::string(s.length, '\0') : plain.substr(s.from, s.length);
    }
    EXPECT_EQ(ReadFile(dir / "spaced"), expected);
    EXPECT_EQ(ReadFile(dir / "plain"), plain);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, GapsewLayoutTest,
    ::testing::Values(
        // 5572 bytes: zeros 0-1023, plain 0-1023, zeros, plain 1024-2047, zeros, plain 2048-2499.
        LayoutCase{"Plain2500", 2500, "1024",
                   {Zeros(1024), Plain(0, 1024), Zeros(1024), Plain(1024, 1024), Zeros(1024),
                    Plain(2048, 452)},
                   kComplete},
        // A multiple of S ends with the last full block, not with a null space.
        LayoutCase{"Plain2048EndsWithData", 2048, "1024",
                   {Zeros(1024), Plain(0, 1024), Zeros(1024), Plain(1024, 1024)}, kComplete},
        LayoutCase{"OneByte", 1, "1024", {Zeros(1024), Plain(0, 1)}, kComplete},
        // The first read finds the end: the null space stays, nothing else.
        LayoutCase{"EmptySource", 0, "1024", {Zeros(1024)}, kReadWriteError},
        LayoutCase{"EmptySourceSpaceOne", 0, "1", {Zeros(1)}, kReadWriteError},
        LayoutCase{"SpaceOne", 3, "1",
                   {Zeros(1), Plain(0, 1), Zeros(1), Plain(1, 1), Zeros(1), Plain(2, 1)},
                   kComplete},
        // Blocks larger than the 1 MiB buffers, the last one short.
        LayoutCase{"BlocksBeyondTheBuffer", 3100000, "1500000",
                   {Zeros(1500000), Plain(0, 1500000), Zeros(1500000), Plain(1500000, 1500000),
                    Zeros(1500000), Plain(3000000, 100000)},
                   kComplete}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Block sizes that do not divide the buffer size, so chunks straddle refills.
TEST(GapsewTest, MatchesTheByteAtATimeModelAcrossBufferRefills) {
    struct Case {
        std::size_t plain_size;
        const char* space;
        std::int64_t s;
    };
    const Case cases[] = {{2621447, "1000", 1000}, {1048583, "7", 7}, {65536, "$10000", 65536}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        const std::string plain = PseudoRandomBytes(c.plain_size, static_cast<std::uint32_t>(c.s));
        WriteFile(dir / "plain", plain);
        RunResult r = RunProgram(GAPSEW_PROGRAM, {dir / "plain", dir / "spaced", c.space});
        EXPECT_EQ(r.out, StartAndResult(kGapsewBanner, kComplete));
        const std::string spaced = ReadFile(dir / "spaced");
        EXPECT_EQ(spaced.size(), c.plain_size + c.s * ((c.plain_size + c.s - 1) / c.s));
        EXPECT_TRUE(spaced == SewModel(plain, c.s).target);
    }
}

}  // namespace
}  // namespace gaps_test
