#include "batch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "pair_files.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::LevelColour;
using testing::MakeImage;
using testing::ReadBytes;
using testing::TempDir;

struct Result {
    int status;
    std::string out, err;
};

Result RunHueloft(std::vector<std::string> args) {
    args.insert(args.begin(), "hueloft");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    int status = RunBatch(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

class BatchTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string bmp = dir.file("vram.bmp");
    void SetUp() override {
        WriteImageFile(MakeImage(8, 4, LevelColour), bmp);
        WriteImageFile(MakeImage(8, 4, [](int x, int) { return x % 3 ? kWhite : kBlack; }), bmp + ".dib");
    }
};

TEST_F(BatchTest, UsageAndArgumentErrors) {
    Result help = RunHueloft({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("img-get8"), std::string::npos);
    const std::vector<std::vector<std::string>> wrong = {
        {"img-get9", "--bmp", bmp, "out.bmp"},       {"img-get8", "--bmp", bmp, "--colour", "out.bmp"},
        {"img-get8", "out.bmp"},                      {"img-get8", "--bmp", bmp},
        {"img-get8", "--bmp", bmp, "a.bmp", "b.bmp"}, {"img-get8", "--bmp", bmp, "--save-as", "x.bmp", "o.bmp"},
        {"img-get8", "--bmp"},
    };
    for (const auto& args : wrong) {
        Result r = RunHueloft(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args.size();
        EXPECT_EQ(r.err.rfind("hueloft: ", 0), 0u);
        EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    }
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"vram.bmp", "vram.bmp.dib"}));
}

TEST_F(BatchTest, GetWritesWhatTheCommandWrites) {
    Result r = RunHueloft({"img-get8", "--bmp", bmp, "--x", "$1", "--w", "0x3", "--h", "2", dir.file("out.bmp")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The same command in process gives the same file.
    Workspace images;
    LoadPicturePair(images, bmp, bmp + ".dib");
    TextRegionFields fields;
    fields.setText(RegionFields::ImgX, "1");
    fields.setText(RegionFields::ImgW, "3");
    fields.setText(RegionFields::ImgH, "2");
    testing::ScriptedDialog open, save;
    save.answer(dir.file("ref.bmp"));
    CommandEnv env{images, fields, open, save};
    ImgGet8(env);
    EXPECT_EQ(ReadBytes(dir.file("out.bmp")), ReadBytes(dir.file("ref.bmp")));

    ASSERT_EQ(RunHueloft({"img-get4", "--bmp", bmp, "--use-palette", "--w", "2", dir.file("pal.bmp")}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("pal.bmp"))[28], 8);
}

TEST_F(BatchTest, PutSavesThePairInPlaceOrAsANewPair) {
    auto mainBefore = ReadBytes(bmp);
    ASSERT_EQ(RunHueloft({"img-get15", "--bmp", bmp, "--w", "2", "--h", "2", dir.file("cut.bmp")}).status, 0);
    Result asNew = RunHueloft({"img-put15", "--bmp", bmp, "--x", "5", "--save-as", dir.file("copy.bmp"), dir.file("cut.bmp")});
    ASSERT_EQ(asNew.status, 0) << asNew.err;
    EXPECT_EQ(ReadBytes(bmp), mainBefore);
    Image copy;
    LoadImageFile(copy, dir.file("copy.bmp"));
    EXPECT_EQ(copy.pixel(5, 1), LevelColour(0, 1));
    EXPECT_TRUE(std::filesystem::exists(dir.file("copy.bmp.dib")));

    ASSERT_EQ(RunHueloft({"img-put15", "--bmp", bmp, "--x", "5", dir.file("cut.bmp")}).status, 0);
    Image saved;
    LoadImageFile(saved, bmp);
    EXPECT_EQ(saved.pixel(6, 0), LevelColour(1, 0));
}

TEST_F(BatchTest, FailuresSayWhatAndTouchNoFile) {
    auto mainBefore = ReadBytes(bmp), stateBefore = ReadBytes(bmp + ".dib");
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    const Case cases[] = {
        {{"img-put8", "--bmp", bmp, dir.file("nothing.bmp")}, "nothing.bmp"},
        {{"img-get8", "--bmp", dir.file("none.bmp"), dir.file("out.bmp")}, "none.bmp"},
        {{"img-get8", "--bmp", bmp, "--dib", dir.file("none.dib"), dir.file("out.bmp")}, "none.dib"},
        {{"pal-put8", "--bmp", bmp, bmp + ".dib", "--save-as", dir.file("no/such.bmp")}, "such.bmp"},
    };
    for (const Case& c : cases) {
        Result r = RunHueloft(c.args);
        EXPECT_EQ(r.status, 1) << c.mentions;
        EXPECT_EQ(r.err.rfind("hueloft: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(ReadBytes(bmp), mainBefore);
    EXPECT_EQ(ReadBytes(bmp + ".dib"), stateBefore);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"vram.bmp", "vram.bmp.dib"}));
}

#ifdef HUELOFT_PROGRAM
TEST_F(BatchTest, ProgramRunsWithoutADisplay) {
    // No display and a platform plugin that does not exist: the batch mode
    // must not need either.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none '" HUELOFT_PROGRAM
                          "' pal-get8 --bmp '" + bmp + "' --pal-x 2 '" + dir.file("p.bmp") + "' 2>'" +
                          dir.file("err.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Image p;
    LoadImageFile(p, dir.file("p.bmp"));
    EXPECT_EQ(p.width(), 256);
    EXPECT_EQ(p.pixel(0, 0), LevelColour(2, 0));

    std::string bad = "'" HUELOFT_PROGRAM "' img-put8 --bmp '" + bmp + "' '" + dir.file("no.bmp") + "' 2>'" +
                      dir.file("err.txt") + "'";
    int status = std::system(bad.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    auto err = ReadBytes(dir.file("err.txt"));
    EXPECT_EQ(std::string(err.begin(), err.begin() + 9), "hueloft: ");

    std::string usage = "'" HUELOFT_PROGRAM "' --frobnicate 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(usage.c_str())), 2);
}
#endif

}  // namespace
}  // namespace hueloft
