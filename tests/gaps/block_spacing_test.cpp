// The frame shared by gapsew and gapsnip: its reader and writer directly, and
// its command line, checks, file opening and result lines through both built
// programs.

#include "block_spacing.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gaps_harness.h"
#include "platform.h"
#include "version.h"

namespace gaps_test {
namespace {

// ---- Reader and writer, with tiny buffers so that every refill shows. ----

std::string Drain(hueloft::SpacingSource& source, std::int64_t max, bool* ended_in_failure) {
    std::string got;
    const char* data;
    std::size_t length;
    while (!source.Done()) {
        if (!source.Next(max, &data, &length)) {
            *ended_in_failure = true;
            return got;
        }
        EXPECT_GE(length, 1u);
        EXPECT_LE(static_cast<std::int64_t>(length), max);
        got.append(data, length);
    }
    *ended_in_failure = false;
    return got;
}

struct SourceCase {
    const char* name;
    std::size_t file_size;       // bytes in the file when the size is taken
    std::int64_t size;           // the size handed to the reader
    std::size_t truncate_to;     // shrinks the file after the size was taken (if < file_size)
    std::size_t expected_bytes;  // the file's first bytes handed out
    bool failure;
};

// Shown by its name in test output.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class SpacingSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SpacingSourceTest, HandsOutTheFileUpToItsSize) {
    const SourceCase& c = GetParam();
    TempDir dir;
    const std::string bytes = PseudoRandomBytes(c.file_size, 3);
    WriteFile(dir / "f", bytes);
    hueloft::OsFile file = hueloft::OsFile::OpenToRead(dir / "f");
    ASSERT_TRUE(file.valid());
    if (c.truncate_to < c.file_size) std::filesystem::resize_file(dir / "f", c.truncate_to);

    char buffer[8];
    hueloft::SpacingSource source(file, c.size, buffer, sizeof buffer);
    bool failed = false;
    EXPECT_EQ(Drain(source, 5, &failed), bytes.substr(0, c.expected_bytes));
    EXPECT_EQ(failed, c.failure);
    EXPECT_EQ(source.count(), static_cast<std::int64_t>(c.expected_bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpacingSourceTest,
    ::testing::Values(SourceCase{"WholeFile", 50, 50, 50, 50, false},
                      // A file that grew after its size was taken still ends at that size.
                      SourceCase{"StopsAtTheSizeTaken", 50, 30, 50, 30, false},
                      SourceCase{"ShrankWhileBeingRead", 50, 50, 21, 21, true},
                      // A size of 0 sets no stop: read to the end, then fail.
                      SourceCase{"SizeZeroReadsToTheEnd", 13, 0, 13, 13, true},
                      SourceCase{"EmptyFile", 0, 0, 0, 0, true}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

TEST(SpacingTargetTest, KeepsTheOrderOfBytesAcrossFlushes) {
    TempDir dir;
    hueloft::OsFile file = hueloft::OsFile::CreateNew(dir / "t");
    ASSERT_TRUE(file.valid());
    char buffer[8];
    hueloft::SpacingTarget target(file, buffer, sizeof buffer);
    const std::string a = PseudoRandomBytes(3, 1), b = PseudoRandomBytes(17, 2),
                      c = PseudoRandomBytes(9, 4), d = PseudoRandomBytes(2, 5);
    EXPECT_TRUE(target.Write(a.data(), a.size()));
    EXPECT_TRUE(target.WriteZeros(20));
    EXPECT_TRUE(target.Write(b.data(), b.size()));  // larger than the buffer, buffer not empty
    EXPECT_TRUE(target.Flush());
    EXPECT_TRUE(target.Write(c.data(), c.size()));  // larger than the buffer, buffer empty
    EXPECT_TRUE(target.WriteZeros(0));
    EXPECT_TRUE(target.Write(d.data(), d.size()));
    EXPECT_TRUE(target.WriteZeros(5));
    EXPECT_TRUE(target.Flush());
    file.close();
    EXPECT_EQ(ReadFile(dir / "t"), a + std::string(20, '\0') + b + c + d + std::string(5, '\0'));
}

TEST(SpacingTargetTest, ReportsAFailedWrite) {
    hueloft::OsFile full = hueloft::OsFile::OpenToWrite("/dev/full", false);
    if (!full.valid()) GTEST_SKIP() << "no /dev/full here to show a failing write";
    char buffer[8];
    hueloft::SpacingTarget target(full, buffer, sizeof buffer);
    EXPECT_TRUE(target.WriteZeros(7));  // still held
    EXPECT_FALSE(target.WriteZeros(1));
    EXPECT_TRUE(target.Write("ab", 2));
    EXPECT_FALSE(target.Flush());
}

// ---- The frame through both programs. ----

// The file of the test program itself, running (so it cannot be written).
std::string RunningProgram() {
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

struct Program {
    const char* name;
    const char* path;
    const char* banner;
    const char* suffix;
    std::vector<const char*> usage;
    ModelResult (*model)(const std::string&, std::int64_t, std::int64_t);
};

// Shown by its name in test output.
void PrintTo(const Program& c, std::ostream* os) { *os << c.name; }

const Program kGapsew = {"Gapsew", GAPSEW_PROGRAM, kGapsewBanner, ".pvv",
                         {"Gapsew 1.0, Marrowgate! ",
                          "Add a null space before each block. Usage:",
                          "",
                          "Gapsew.exe source [desten [space]] ",
                          "",
                          "source - any non spaced file",
                          "desten - target converted file (default like <source.pvv>)",
                          "space - number of byte in each space block (default 1024)",
                          ""},
                         SewModel};
const Program kGapsnip = {"Gapsnip", GAPSNIP_PROGRAM, kGapsnipBanner, ".any",
                          {"Gapsnip 1.0, Marrowgate! ",
                           "Remove null space before each block. Usage:",
                           "",
                           "Gapsnip.exe source [desten [space]] ",
                           "",
                           "source - already spaced pvv file",
                           "desten - target converted file (default like <source.any>)",
                           "space - number of byte in each space block (default 1024)",
                           ""},
                          SnipModel};

class FrameTest : public ::testing::TestWithParam<Program> {
protected:
    const Program& program() const { return GetParam(); }

    // Runs the program, expecting status 0 and nothing on standard error.
    std::string RunOk(const std::vector<std::string>& args, const RunOptions& options = {}) {
        RunResult r = RunProgram(program().path, args, options);
        EXPECT_TRUE(r.exited) << "ended by signal " << -r.status;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    std::string Result(const char* line) const { return StartAndResult(program().banner, line); }
    std::string UsageText() const {
        std::string text;
        for (const char* line : program().usage) text += std::string(line) + "\n";
        return text;
    }
    // A 2500-byte source whose conversion with S = 16 has nothing trivial about it.
    std::string MakeSource(const std::string& path) const {
        std::string bytes = PseudoRandomBytes(2500, 5);
        WriteFile(path, bytes);
        return bytes;
    }
    std::string Expected(const std::string& source, std::int64_t space) const {
        return program().model(source, space, static_cast<std::int64_t>(source.size())).target;
    }

    TempDir dir_;
};

TEST_P(FrameTest, UsageWithoutArgumentsTouchesNoFile) {
    RunOptions in_dir;
    in_dir.cwd = dir_.path();
    for (Input input : {Input::kEmpty, Input::kClosed}) {
        in_dir.input = input;
        EXPECT_EQ(RunOk({}, in_dir), UsageText());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// The wait reads exactly one line: the shared input offset ends right after it.
TEST_P(FrameTest, UsageWaitsForOneInputLine) {
    WriteFile(dir_ / "input", "first line\nsecond line\n");
#ifndef O_BINARY
    constexpr int O_BINARY = 0;  // only Windows tells text from binary
#endif
    int fd = ::open((dir_ / "input").c_str(), O_RDONLY | O_BINARY);
    ASSERT_GE(fd, 0);
    RunOptions options;
    options.input = Input::kFile;
    options.input_fd = fd;
    EXPECT_EQ(RunOk({}, options), UsageText());
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 11);
    ::close(fd);
}

// The checks come before any file is touched: a missing source still gets the
// space line, and an existing target keeps its bytes.
TEST_P(FrameTest, SpaceChecksComeBeforeAnyFile) {
    struct Case {
        const char* space;
        const char* result;
    };
    const Case cases[] = {{"abc", kNotInteger},       {"16 ", kNotInteger},
                          {"$", kNotInteger},         {"2147483648", kNotInteger},
                          {"", kNotInteger},          {"0", kBelowOne},
                          {"-5", kBelowOne},          {"$FFFFFFFF", kBelowOne},
                          {"-2147483648", kBelowOne}, {"$80000000", kBelowOne}};
    const std::string source = MakeSource(dir_ / "src");
    WriteFile(dir_ / "dst", "keep me");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("space [") + c.space + "]");
        EXPECT_EQ(RunOk({dir_ / "src", dir_ / "dst", c.space}), Result(c.result));
        EXPECT_EQ(RunOk({dir_ / "missing", dir_ / "new", c.space}), Result(c.result));
        EXPECT_EQ(ReadFile(dir_ / "dst"), "keep me");
        EXPECT_FALSE(Exists(dir_ / "new"));
    }
    EXPECT_EQ(ReadFile(dir_ / "src"), source);
}

TEST_P(FrameTest, SpaceFormsAndExtraArguments) {
    struct Case {
        std::vector<std::string> rest;  // arguments after source and desten
        std::int64_t space;
    };
    const Case cases[] = {{{"16"}, 16},         {{"  16"}, 16},  {{"+16"}, 16},
                          {{"$10"}, 16},        {{"x10"}, 16},   {{"X10"}, 16},
                          {{"0x10"}, 16},       {{"0X10"}, 16},  {{"$400"}, 1024},
                          {{}, 1024},           {{"16", "extra"}, 16},
                          {{"7", "abc", "-1", "x"}, 7}};
    const std::string source = MakeSource(dir_ / "src");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest.empty() ? "(default)" : c.rest[0]);
        std::vector<std::string> args = {dir_ / "src", dir_ / "dst"};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(RunOk(args), Result(kComplete));
        EXPECT_EQ(ReadFile(dir_ / "dst"), Expected(source, c.space));
    }
}

// `--version` alone prints the version and touches nothing; with anything
// after it, it is a source name as any other.
TEST_P(FrameTest, VersionAloneIsTheOneAddedForm) {
    RunOptions in_dir;
    in_dir.cwd = dir_.path();
    std::string name = program().name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(RunOk({"--version"}, in_dir), name + " " + HUELOFT_VERSION + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    EXPECT_EQ(RunOk({"--version", dir_ / "out"}, in_dir), Result(kOpenError));
    EXPECT_FALSE(Exists(dir_ / "out"));
    const std::string source = MakeSource(dir_ / "--version");
    EXPECT_EQ(RunOk({"--version", "copy", "16"}, in_dir), Result(kComplete));
    EXPECT_EQ(ReadFile(dir_ / "copy"), Expected(source, 16));
}

// The suffix goes onto the whole name: an existing extension stays.
TEST_P(FrameTest, OnlySourceGivenUsesDefaultTargetAndSpace) {
    const std::string source = MakeSource(dir_ / "a.pvv");
    EXPECT_EQ(RunOk({dir_ / "a.pvv"}), Result(kComplete));
    EXPECT_EQ(ReadFile(dir_ / ("a.pvv" + std::string(program().suffix))), Expected(source, 1024));
    EXPECT_EQ(ReadFile(dir_ / "a.pvv"), source);
}

TEST_P(FrameTest, OpenFailuresChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setup;
        const char* source;
        const char* desten;
    };
    namespace fs = std::filesystem;
    const Case cases[] = {
        {"MissingSourceKeepsTarget", [](const TempDir&) {}, "missing", "keep"},
        {"DirectoryAsSource", [](const TempDir& d) { ASSERT_TRUE(fs::create_directory(d / "folder")); }, "folder",
         "new"},
#ifndef _WIN32
        // Refused, and without hanging for a writer to appear.
        {"FifoAsSource",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0); }, "fifo",
         "new"},
        {"TargetIsASymlinkToTheSource",
         [](const TempDir& d) { fs::create_symlink(d / "src", d / "link"); }, "src", "link"},
#endif
        {"TargetInMissingFolder", [](const TempDir&) {}, "src", "nowhere/new"},
        {"TargetIsAFolder", [](const TempDir& d) { ASSERT_TRUE(fs::create_directory(d / "folder")); }, "src",
         "folder"},
        {"TargetIsTheSource", [](const TempDir&) {}, "src", "src"},
        {"TargetIsTheSourceByAnotherPath", [](const TempDir& d) { ASSERT_TRUE(fs::create_directory(d / "sub")); },
         "src", "sub/../src"},
        {"TargetIsAHardLinkToTheSource", [](const TempDir& d) { fs::create_hard_link(d / "src", d / "hard"); },
         "src", "hard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string source = MakeSource(dir / "src");
        WriteFile(dir / "keep", "keep me");
        c.setup(dir);
        const auto before = fs::last_write_time(dir / "src");
        EXPECT_EQ(RunOk({dir / c.source, dir / c.desten, "16"}), Result(kOpenError));
        EXPECT_EQ(ReadFile(dir / "src"), source);
        EXPECT_EQ(fs::last_write_time(dir / "src"), before);
        EXPECT_EQ(ReadFile(dir / "keep"), "keep me");
        EXPECT_FALSE(Exists(dir / "new"));
        EXPECT_FALSE(Exists(dir / "nowhere"));
    }
}

TEST_P(FrameTest, UnreadableSourceIsAnOpenError) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no mode that forbids reading";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, who reads any file whatever its mode, so no source is unreadable";
    const std::string source = MakeSource(dir_ / "src");
    WriteFile(dir_ / "dst", "keep me");
    ASSERT_EQ(::chmod((dir_ / "src").c_str(), 0), 0);
    EXPECT_EQ(RunOk({dir_ / "src", dir_ / "dst"}), Result(kOpenError));
    EXPECT_EQ(ReadFile(dir_ / "dst"), "keep me");
    ASSERT_EQ(::chmod((dir_ / "src").c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(dir_ / "src"), source);
#endif
}

// The source is only read. A running executable cannot be opened for writing
// even by root (ETXTBSY on Linux, a sharing violation on Windows), so it shows
// this where a read-only mode alone would not.
TEST_P(FrameTest, SourcesThatCannotBeWrittenConvert) {
    const std::string self = RunningProgram();
    MakeSource(dir_ / "readonly");
    std::filesystem::permissions(dir_ / "readonly", std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
    for (const std::string& source : {dir_ / "readonly", self}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(RunOk({source, dir_ / "dst", "1024"}), Result(kComplete));
        EXPECT_TRUE(ReadFile(dir_ / "dst") == Expected(ReadFile(source), 1024));
    }
}

// Every byte produced before the failure has been handed to the device.
TEST_P(FrameTest, FullDeviceTargetIsAWriteError) {
    if (!Exists("/dev/full")) GTEST_SKIP() << "no device that is always full here (/dev/full)";
    const std::string source = MakeSource(dir_ / "src");
    EXPECT_EQ(RunOk({dir_ / "src", "/dev/full", "16"}), Result(kReadWriteError));
    EXPECT_EQ(ReadFile(dir_ / "src"), source);
}

// A sysfs file reports a size of 4096 but reads only its few bytes: to the
// program it is a source that shrank while being read.
TEST_P(FrameTest, SourceEndingBeforeItsSizeIsAReadError) {
    const std::string source = "/sys/devices/system/cpu/online";
    std::error_code missing;
    const auto size = std::filesystem::file_size(source, missing);
    if (missing) GTEST_SKIP() << source << " is missing here (no sysfs), so no source reads shorter than its size";
    const std::string bytes = ReadFile(source);
    if (size <= bytes.size()) GTEST_SKIP() << source << " reads as long as its size here, so it cannot show a shrinking source";
    EXPECT_EQ(RunOk({source, dir_ / "dst", "2"}), Result(kReadWriteError));
    ModelResult expected = program().model(bytes, 2, static_cast<std::int64_t>(size));
    EXPECT_FALSE(expected.complete);
    EXPECT_EQ(ReadFile(dir_ / "dst"), expected.target);
}

// A failing standard output ends the run quietly with status 0; the
// conversion is not started when its start lines could not be shown.
TEST_P(FrameTest, FailingStandardOutputEndsQuietly) {
    MakeSource(dir_ / "src");
    for (Output output : {Output::kFullDevice, Output::kBrokenPipe}) {
        if (output == Output::kFullDevice && !Exists("/dev/full")) continue;  // Windows has no such device
        RunOptions options;
        options.output = output;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{dir_ / "src", dir_ / "dst"}}) {
            SCOPED_TRACE(args.size());
            RunResult r = RunProgram(program().path, args, options);
            EXPECT_TRUE(r.exited) << "ended by signal " << -r.status;
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        }
    }
    EXPECT_FALSE(Exists(dir_ / "dst"));
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameTest, ::testing::Values(kGapsew, kGapsnip),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace gaps_test
