/*
 * Runs the built hueloft program as a child process and checks its exit status (0 for success, 1
 * for a failure, 2 for a usage error), its standard output and error text, and which files it
 * writes or leaves byte for byte as they were. Several tests repeat a command in process through
 * the same command functions and compare the files the two runs write. Each fixture builds its
 * inputs in a fresh temporary folder in SetUp: a small BMP pair, a frame buffer file in plain and
 * spaced form, a pair with a 256-colour palette line, or a built savestate. Special files such as
 * fifos, sockets, devices and named pipes check that targets and sources that are not regular
 * files fail quickly and stay as they were. Some tests run only on Linux or need outside tools,
 * and skip themselves where these are missing.
 */
#include "batch.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "batch_run.h"
#include "frame_buffer_files.h"
#include "pair_files.h"
#include "png_fixture.h"
#include "version.h"
#include "program_runner.h"
#include "savestate.h"
#include "state_builders.h"
#include "transfer_fixture.h"

namespace hueloft {
namespace {

using testing::LevelColour;
using testing::ProgramRun;
using testing::RunProgram;
using testing::MakeImage;
using testing::ReadBytes;
using testing::TempDir;

using Result = testing::BatchResult;
using testing::RunHueloft;

// Fixture for the pair tests: `dir` is declared before `bmp`, so the folder exists when the member
// initialiser asks it for a path, and SetUp then writes the 8 x 4 main picture and its state
// picture as vram.bmp.dib.
class BatchTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string bmp = dir.file("vram.bmp");
    void SetUp() override {
        WriteImageFile(MakeImage(8, 4, LevelColour), bmp);
        // The state picture is black in columns 0, 3 and 6 and white elsewhere, so the state bits
        // differ along each row.
        WriteImageFile(MakeImage(8, 4, [](int x, int) { return x % 3 ? kWhite : kBlack; }), bmp + ".dib");
    }
};

// Help and version succeed with status 0; each malformed line fails with status 2 in the
// usage-error form and with a message that starts with 'hueloft: '.
TEST_F(BatchTest, UsageAndArgumentErrors) {
    Result help = RunHueloft({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("img-get8"), std::string::npos);
    Result version = RunHueloft({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("hueloft ") + HUELOFT_VERSION + "\n");
    // An unknown command, an unknown option, no pair, no output, two outputs, an extra output
    // beside --save-as, and --bmp with no value.
    const std::vector<std::vector<std::string>> wrong = {
        {"img-get9", "--bmp", bmp, "out.bmp"},       {"img-get8", "--bmp", bmp, "--colour", "out.bmp"},
        {"img-get8", "out.bmp"},                      {"img-get8", "--bmp", bmp},
        {"img-get8", "--bmp", bmp, "a.bmp", "b.bmp"}, {"img-get8", "--bmp", bmp, "--save-as", "x.bmp", "o.bmp"},
        {"img-get8", "--bmp"},
    };
    for (const auto& args : wrong) {
        Result r = RunHueloft(args);
        // The command and the argument count label a failure, since several cases share a command.
        EXPECT_EQ(r.status, 2) << args[0] << " " << args.size();
        EXPECT_EQ(r.err.rfind("hueloft: ", 0), 0u);
        EXPECT_TRUE(testing::IsUsageError(r));
    }
    // Only the two fixture files may remain: no refused call may leave an output, complete or
    // partial.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"vram.bmp", "vram.bmp.dib"}));
}

// Every file in the folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> FolderBytes(const testing::TempDir& dir) {
    // Keyed by file name, so two snapshots are equal only when the same files exist with the same
    // bytes.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const std::string& name : dir.listing()) files[name] = ReadBytes(dir.file(name));
    return files;
}

// Each case gives its expected status and the exact first line of standard error, and every file
// in the folder must keep its bytes.
TEST_F(BatchTest, MistakesExitNonZeroWithOneLineAndChangeNoFile) {
    // Input that can only be a mistake: one line (and for a usage error one
    // naming the help), a non-zero status, every file as it was.
    const auto file = [&](const std::string& name) { return dir.file(name); };
    WriteImageFile(MakeImage(4, 2, LevelColour), file("tiles.bmp"));
    WriteImageFile(MakeImage(4, 2, LevelColour), file("tiles.png"));
    testing::WriteBytes(file("empty.bmp"), {});
    testing::WriteBytes(file("empty.png"), {});
    // Ten bytes of text, lacking the PNG signature.
    testing::WriteBytes(file("x.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '\n'});
    // A gzip wrapper around a BMP: packed data that holds no known savestate, which the loader
    // must refuse.
    testing::WriteBytes(file("fake.000"), testing::Gzip(ReadBytes(bmp)));
    // The out files already exist with 'keep' in them, so any write to an output name, even one
    // cut short, shows as changed bytes.
    testing::WriteBytes(file("out.bmp"), {'k', 'e', 'e', 'p'});
    testing::WriteBytes(file("out.png"), {'k', 'e', 'e', 'p'});
    testing::WriteBytes(file("out.tim"), {'k', 'e', 'e', 'p'});
    // vram.bin is made before the snapshot; the convert case below reads it.
    ASSERT_EQ(RunHueloft({"convert", "--bmp", bmp, file("vram.bin")}).status, 0);
    // A status 2 case may add a help line after its message, so only the first line is matched
    // there; a status 1 case must print exactly that line and nothing more.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;  // the first line of standard error
    } cases[] = {
        // A typo in a number: a usage error naming the option and its text.
        {{"img-put8", "--bmp", bmp, "--save-as", file("t2.bmp"), "--x", "32", "--y", "16O", file("tiles.bmp")}, 2,
         "hueloft: --y takes an integer such as 512 or $200, not '16O'"},
        {{"img-get8", "--bmp", bmp, "--y", "1O", "--w", "2", file("out.bmp")}, 2,
         "hueloft: --y takes an integer such as 512 or $200, not '1O'"},
        {{"render", "--bmp", bmp, "--mode", "15", "--w", "4x", file("out.png")}, 2,
         "hueloft: --w takes an integer such as 512 or $200, not '4x'"},
        {{"tim-get", "--bmp", bmp, "--mode", "15", "--pal-x", "$G", file("out.tim")}, 2,
         "hueloft: --pal-x takes an integer such as 512 or $200, not '$G'"},
        // Empty files to put.
        {{"pal-put8", "--bmp", bmp, file("empty.bmp")}, 1, "hueloft: " + file("empty.bmp") + " is empty"},
        {{"img-put8", "--bmp", bmp, "--use-palette", file("empty.bmp")}, 1, "hueloft: " + file("empty.bmp") + " is empty"},
        {{"img-put15", "--bmp", bmp, file("empty.png")}, 1, "hueloft: " + file("empty.png") + " is empty"},
        {{"pal-put4", "--bmp", bmp, file("empty.png")}, 1, "hueloft: " + file("empty.png") + " is empty"},
        // Regions without pixels.
        {{"img-get15", "--bmp", bmp, "--w", "0", file("out.bmp")}, 1,
         "hueloft: the region is 0 x 1 words: no pixels to cut; nothing written"},
        {{"img-get15", "--bmp", bmp, "--w", "-5", file("out.png")}, 1,
         "hueloft: the region is -5 x 1 words: no pixels to cut; nothing written"},
        {{"img-get24", "--bmp", bmp, "--w", "2", file("out.bmp")}, 1,
         "hueloft: the region is 2 x 1 words (24 bit takes 3 words a group): no pixels to cut; nothing written"},
        {{"img-get8", "--bmp", bmp, "--w", "2", "--h", "0", file("out.tim")}, 1,
         "hueloft: the region is 2 x 0 words: no pixels to cut; nothing written"},
        {{"render", "--bmp", bmp, "--mode", "15", "--x", "2000", file("out.png")}, 1,
         "hueloft: the region is 0 x 4 words: nothing to render; nothing written"},
        {{"tim-get", "--bmp", bmp, "--mode", "15", "--w", "0", file("out.tim")}, 1,
         "hueloft: the region is 0 x 1 words: no pixels to cut; nothing written"},
        // A state's name that names no state.
        {{"convert", "--bmp", file("vram.bin"), file("newstate.000")}, 2,
         "hueloft: " + file("newstate.000") +
             " is no savestate; convert writes a frame buffer file (.pvv, .bin, .raw), a pair (.bmp, .dib, .png) "
             "or into an existing savestate"},
        // Messages that name the mistake.
        {{"img-get8", "--bmp", bmp, "--q", "3", file("out.bmp")}, 2, "hueloft: unknown option '--q'"},
        {{"recipe", "old", file("r.toml"), "--bmp", bmp}, 2,
         "hueloft: recipe takes the subcommand new (recipe new RECIPE --bmp PAIR), not 'old'"},
        {{"img-put15", "--bmp", bmp, file("x.png")}, 1,
         "hueloft: " + file("x.png") + ": is not a PNG file (no PNG signature)"},
        {{"img-get8", "--bmp", file("fake.000"), file("out.bmp")}, 1,
         "hueloft: " + file("fake.000") + ": gzip data, but no known savestate"},
        {{"tim-get", "--bmp", bmp, "--mode", "8", "--w", "2", file("x.bmp")}, 2,
         "hueloft: tim-get writes a TIM; OUT must end in .tim, not '" + file("x.bmp") + "'"},
        // --alpha where it means nothing.
        {{"img-put15", "--bmp", bmp, "--alpha", file("tiles.bmp")}, 2,
         "hueloft: --alpha goes only with a get command, or with img-put8, img-put4, img-put15 or img-put24 of a "
         "PNG file"},
        {{"pal-put8", "--bmp", bmp, "--alpha", file("tiles.png")}, 2,
         "hueloft: --alpha goes only with a get command, or with img-put8, img-put4, img-put15 or img-put24 of a "
         "PNG file"},
    };
    // Taken once every input exists; after each case the folder must match it exactly.
    const auto before = FolderBytes(dir);
    for (const Case& c : cases) {
        const Result r = RunHueloft(c.args);
        const std::string what = c.args[0] + " ... " + c.args.back();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        // substr up to the first newline; with no newline, find returns npos and the whole text is
        // compared.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line) << what;
        if (c.status == 2) {
            EXPECT_TRUE(testing::IsUsageError(r)) << what;
        } else {
            EXPECT_EQ(r.err, c.line + "\n") << what;
        }
        // A failure prints nothing on standard output.
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(FolderBytes(dir), before) << what;
    }
}

// The second line depends on the kind of mistake: a known command points to its own --help, an
// unknown command to the general --help, and standard error holds exactly these two lines.
TEST_F(BatchTest, UsageErrorsNameTheCommandsHelp) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"img-get8", "--bmp", bmp, "--q", "3", "o.bmp"},
         "hueloft: unknown option '--q'\nRun 'hueloft img-get8 --help' for its usage and options.\n"},
        {{"tim-scan"}, "hueloft: FILE is required\nRun 'hueloft tim-scan --help' for its usage and options.\n"},
        {{"disc-ls"}, "hueloft: IMAGE is required\nRun 'hueloft disc-ls --help' for its usage and options.\n"},
        {{"img-get9"}, "hueloft: unknown command 'img-get9'\nRun 'hueloft --help' for the commands.\n"},
        {{"recipe"},
         "hueloft: recipe takes the subcommand new (recipe new RECIPE --bmp PAIR)\nRun 'hueloft recipe --help' for "
         "its usage and options.\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunHueloft(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
}

// Each command's --help starts with its own usage line, names no other command, is shorter than
// the full page, and lists only the options that apply to it.
TEST_F(BatchTest, CommandHelpShowsThatCommandAndItsOptionsOnly) {
    // Every command the full page must name; the loop below fails for any transfer command left
    // out of this list.
    const std::vector<std::string> names = {"img-get8", "img-get4",  "img-get15", "img-get24", "img-put8",
                                            "img-put4", "img-put15", "img-put24", "pal-get8",  "pal-get4",
                                            "pal-put8", "pal-put4",  "convert",   "render",    "extract",
                                            "insert",   "recipe",    "tim-put",   "tim-get",   "tim-info",
                                            "tim-scan", "tim-replace", "disc-ls", "disc-replace", "find",
                                            "disc-get", "ppf-apply", "ppf-make", "ppf-info", "region-replace"};
    // Every command of the full page has its own help.
    const Result page = RunHueloft({"--help"});
    // A command added to TransferCommands but missing here fails this check, so the new command's
    // help gets tested.
    for (const auto& info : TransferCommands())
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(info.name)), names.end()) << info.name;
    for (const std::string& name : names) {
        EXPECT_NE(page.out.find(name), std::string::npos) << name;
        const Result r = RunHueloft({name, "--help"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "");
        // rfind at position 0 is a prefix test: the help must begin with this command's usage.
        EXPECT_EQ(r.out.rfind("Usage: hueloft " + name + " ", 0), 0u) << r.out;
        // No other command's usage, and far shorter than the page.
        for (const std::string& other : names) {
            // Pairs where one name contains the other are skipped, since the shorter name's text
            // would be found inside the longer one's.
            if (other != name && other.find(name) == std::string::npos && name.find(other) == std::string::npos) {
                EXPECT_EQ(r.out.find("hueloft " + other), std::string::npos) << name << " shows " << other;
            }
        }
        // Counts newlines: a command's help must have fewer lines than the full page.
        EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), std::count(page.out.begin(), page.out.end(), '\n'));
        // `recipe new --help` is the recipe's help too.
        if (name == "recipe") {
            // The subcommand form prints the same text as the command's own help.
            EXPECT_EQ(RunHueloft({"recipe", "new", "--help"}).out, r.out);
        }
    }
    // The options that apply, and only those.
    const struct {
        // Substrings that must appear in the command's help, and substrings that must not.
        const char* name;
        std::vector<const char*> has, lacks;
    } options[] = {
        {"img-put8", {"--palette file|keep", "--save-as PATH", "--alpha", "--use-palette", "--bmp PATH"}, {"--zoom", "--w T"}},
        {"img-get15", {"--x T --y T --w T --h T", "--alpha", "--fb-width N"}, {"--palette", "--save-as", "--pal-x T"}},
        {"pal-get8", {"--pal-x T --pal-y T"}, {"--alpha", "--save-as", "--use-palette", "--w T"}},
        {"render", {"--mode M", "--zoom N"}, {"--alpha", "--save-as", "--palette"}},
        {"tim-info", {}, {"--bmp", "--save-as"}},
    };
    for (const auto& c : options) {
        const Result r = RunHueloft({c.name, "--help"});
        for (const char* text : c.has) EXPECT_NE(r.out.find(text), std::string::npos) << c.name << " lacks " << text;
        for (const char* text : c.lacks) EXPECT_EQ(r.out.find(text), std::string::npos) << c.name << " has " << text;
    }
}

// A get run as a command writes the same bytes as the same get run in process through the command
// function.
TEST_F(BatchTest, GetWritesWhatTheCommandWrites) {
    // '$1' and '0x3' are number forms the tool reads as 1 and 3; the in-process run below gets the
    // same values as plain field texts.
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

    // Byte 28 of a BMP is the low byte of its bits-per-pixel field, so the 4-bit get with
    // --use-palette is expected to write an 8-bit BMP.
    ASSERT_EQ(RunHueloft({"img-get4", "--bmp", bmp, "--use-palette", "--w", "2", dir.file("pal.bmp")}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("pal.bmp"))[28], 8);
}

// Each case lists options, then the expected width, height and first column of the 15-bit cut.
TEST_F(BatchTest, EmptyValuesAreFieldTextsInTheirPlace) {
    // An empty text reads as no integer, as an empty field does: it and the
    // fields after it keep their start values, and the argument after it keeps
    // its own role (here FILE).
    struct Case {
        std::vector<std::string> options;
        std::int64_t width, height, x;
    };
    // Fields are read in the order pal-x, pal-y, x, y, w, h, so in the third case an empty --h
    // stands after --w 3 and --x 2 wherever they sit on the line: width 3, x 2, and height keeps
    // its start value 1.
    const Case cases[] = {
        {{"--h", ""}, 1, 1, 0},
        {{"--x", "2", "--w", "3", "--h", ""}, 3, 1, 2},
        {{"--h", "", "--w", "3", "--x", "2"}, 3, 1, 2},
        {{"--x", "2", "--w", "3", "--h="}, 3, 1, 2},
        {{"--x", "2", "--y", "", "--w", ""}, 1, 1, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"img-get15", "--bmp", bmp};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // FILE comes last, after any empty value, and must still be taken as the output.
        args.push_back(dir.file("cut.bmp"));
        const Result r = RunHueloft(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Image cut;
        LoadImageFile(cut, dir.file("cut.bmp"));
        EXPECT_EQ(cut.width(), c.width) << c.options[0];
        EXPECT_EQ(cut.height(), c.height) << c.options[0];
        // In 15-bit mode one pixel is one word, so the cut's first pixel is column x of row 0 of
        // the main picture, y keeping its start value 0.
        EXPECT_EQ(cut.pixel(0, 0), LevelColour(static_cast<int>(c.x), 0)) << c.options[0];
    }
}

// A number the fields would drop because an empty field stands before it in field order makes a
// usage error, and nothing is written.
TEST_F(BatchTest, ANumberAfterAnEmptyFieldIsRefused) {
    // The empty field ends the fields, so the number after it (in the order
    // pal-x, pal-y, x, y, w, h, wherever it stands on the line) would be
    // dropped without a word: a usage error, nothing written.
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // The message names the dropped option by field order, not by place on the line: in the second
    // case --h comes first on the line but follows the empty --w among the fields.
    const Case cases[] = {
        {{"--x", "", "--y", "50", "--w", "8", "--h", "8"},
         "--y is given after the empty --x, which ends the fields, so it would be ignored; leave --x out for its "
         "default"},
        {{"--h", "2", "--w", "", "--x", "2"},
         "--h is given after the empty --w, which ends the fields, so it would be ignored; leave --w out for its "
         "default"},
        {{"--pal-x", "", "--x", "2"},
         "--x is given after the empty --pal-x, which ends the fields, so it would be ignored; leave --pal-x out "
         "for its default"},
        {{"--x=", "--w", "3"},
         "--w is given after the empty --x, which ends the fields, so it would be ignored; leave --x out for its "
         "default"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"img-get15", "--bmp", bmp};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file("refused.bmp"));
        const Result r = RunHueloft(args);
        EXPECT_EQ(r.status, 2) << c.options[0];
        // The message comes with the help line for img-get15.
        EXPECT_EQ(r.err, "hueloft: " + c.message + "\nRun 'hueloft img-get15 --help' for its usage and options.\n");
        // The output must not exist after a refusal.
        EXPECT_FALSE(std::filesystem::exists(dir.file("refused.bmp"))) << c.options[0];
    }
}

// Each pair path starts with a missing folder, so loading fails on every system and the message
// names that path.
TEST_F(BatchTest, ArgumentsStartingWithASlashAreNoOptions) {
    // Options are "--long" only, on every system: on Windows "/data/p.bmp" is
    // a path from the current drive's root and "/d" a file name, never an
    // option. The pair does not exist, so each call fails on loading it
    // (status 1, naming it) rather than on its arguments (status 2).
    const std::vector<std::vector<std::string>> calls = {
        {"img-get8", "--bmp", "/hueloft-none/p.bmp", "--w", "2", "/hueloft-none/o.bmp"},
        {"img-put8", "--bmp", "/hueloft-none/p.bmp", "/d"},
        {"img-get15", "--bmp", "/hueloft-none/p.bmp", "--dib", "/s", "/h"},
        {"convert", "--bmp", "/hueloft-none/p.bmp", "/x.bin"},
        {"render", "--bmp", "/hueloft-none/p.bmp", "--mode", "15", "/o.bmp"},
    };
    // A status of 2 here would mean an argument starting with '/' had been read as an option.
    for (const auto& call : calls) {
        const Result r = RunHueloft(call);
        EXPECT_EQ(r.status, 1) << call[0] << ": " << r.err;
        EXPECT_NE(r.err.find("/hueloft-none/p.bmp"), std::string::npos) << r.err;
    }
}

// A cut written as an indexed PNG, resaved by another PNG writer and put back at the same place
// must leave both pictures as they were.
TEST_F(BatchTest, RoundTripThroughPngAndPaletteFiles) {
    // Skips where Python's Pillow is missing.
    if (!testing::kHavePillow) GTEST_SKIP() << testing::kNoPillow;
    // Out as an indexed PNG, through another PNG writer (Pillow), back in:
    // the new pair is the old one, position for position.
    ASSERT_EQ(RunHueloft({"img-get8", "--bmp", bmp, "--use-palette", "--x", "2", "--y", "1", "--w", "4", "--h", "3",
                          dir.file("tiles.png")})
                  .status,
              0);
    // A Python one-liner opens the PNG with Pillow and saves it under a new name.
    const testing::ProgramRun pillow = testing::RunPython(
        "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).save(sys.argv[2])\n",
        {dir.file("tiles.png"), dir.file("resaved.png")});
    ASSERT_EQ(pillow.status, 0) << pillow.err << "(Pillow comes with python3-pil)";
    // Put back at x 2, y 1 into a new pair, so the fixture pair stays as the reference.
    Result put = RunHueloft({"img-put8", "--bmp", bmp, "--use-palette", "--x", "2", "--y", "1", "--save-as",
                             dir.file("back.bmp"), dir.file("resaved.png")});
    ASSERT_EQ(put.status, 0) << put.err;
    Workspace before, after;
    LoadPicturePair(before, bmp, bmp + ".dib");
    LoadPicturePair(after, dir.file("back.bmp"), dir.file("back.bmp.dib"));
    // All 32 positions of both the main and the state picture are compared.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(after.mainPicture.pixel(x, y), before.mainPicture.pixel(x, y)) << x << "," << y;
            EXPECT_EQ(after.statePicture.pixel(x, y), before.statePicture.pixel(x, y)) << x << "," << y;
        }

    // The palette line out as a GIMP palette and back from it.
    ASSERT_EQ(RunHueloft({"pal-get4", "--bmp", bmp, "--pal-y", "2", dir.file("line.gpl")}).status, 0);
    // pal-put4 with no --pal-y; the check below expects the line in row 0 of the new pair.
    ASSERT_EQ(RunHueloft({"pal-put4", "--bmp", bmp, "--save-as", dir.file("pal.bmp"), dir.file("line.gpl")}).status, 0);
    Image withLine;
    LoadImageFile(withLine, dir.file("pal.bmp"));
    // Row 0 of the new main picture must equal row 2 of the old one in all 8 columns.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(withLine.pixel(x, 0), before.mainPicture.pixel(x, 2)) << x;
}

// A palette file name given to an image command is refused by its name alone, so tiles.pal need
// not exist; given to a palette command, the file's size is checked.
TEST_F(BatchTest, PaletteFilesInTheWrongPlaceOrBadAreRefused) {
    auto mainBefore = ReadBytes(bmp), stateBefore = ReadBytes(bmp + ".dib");
    // 100 bytes of 7, a size that fits no colour table.
    testing::WriteBytes(dir.file("bad.act"), std::vector<std::uint8_t>(100, 7));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"img-get8", "--bmp", bmp, "--use-palette", dir.file("tiles.pal")},
         dir.file("tiles.pal") + ": is a palette file name; palette files go with the palette commands only"},
        {{"img-put15", "--bmp", bmp, dir.file("bad.act")},
         dir.file("bad.act") + ": is a palette file name; palette files go with the palette commands only"},
        {{"pal-put8", "--bmp", bmp, dir.file("bad.act")},
         dir.file("bad.act") + ": is not an Adobe colour table (768 or 772 bytes, not 100)"},
    };
    for (const auto& [args, message] : cases) {
        Result r = RunHueloft(args);
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.err, "hueloft: " + message + "\n");
    }
    EXPECT_EQ(ReadBytes(bmp), mainBefore);
    EXPECT_EQ(ReadBytes(bmp + ".dib"), stateBefore);
    // bad.act is the only file added, and the pair keeps its bytes.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"bad.act", "vram.bmp", "vram.bmp.dib"}));
}

// A put with --save-as writes a new pair and leaves the source; a put without it rewrites the
// source pair.
TEST_F(BatchTest, PutSavesThePairInPlaceOrAsANewPair) {
    auto mainBefore = ReadBytes(bmp);
    // A 2 x 2 cut from the corner, in 15-bit, one word per pixel.
    ASSERT_EQ(RunHueloft({"img-get15", "--bmp", bmp, "--w", "2", "--h", "2", dir.file("cut.bmp")}).status, 0);
    Result asNew = RunHueloft({"img-put15", "--bmp", bmp, "--x", "5", "--save-as", dir.file("copy.bmp"), dir.file("cut.bmp")});
    ASSERT_EQ(asNew.status, 0) << asNew.err;
    // The source pair's main picture is unchanged by the put with --save-as.
    EXPECT_EQ(ReadBytes(bmp), mainBefore);
    Image copy;
    LoadImageFile(copy, dir.file("copy.bmp"));
    // The cut's pixel 0, 1, which is LevelColour(0, 1), lands at 5, 1 when the cut is put at x 5.
    EXPECT_EQ(copy.pixel(5, 1), LevelColour(0, 1));
    // The new pair has its state picture too.
    EXPECT_TRUE(std::filesystem::exists(dir.file("copy.bmp.dib")));

    ASSERT_EQ(RunHueloft({"img-put15", "--bmp", bmp, "--x", "5", dir.file("cut.bmp")}).status, 0);
    Image saved;
    LoadImageFile(saved, bmp);
    // The cut's pixel 1, 0 lands at 6, 0 in the rewritten source.
    EXPECT_EQ(saved.pixel(6, 0), LevelColour(1, 0));
}

// A missing file to put, a missing main picture, a missing state picture, or a folder to save into
// that does not exist all fail with status 1 and one line naming that file.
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
        // Exactly one newline: a single-line message with no help after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(ReadBytes(bmp), mainBefore);
    EXPECT_EQ(ReadBytes(bmp + ".dib"), stateBefore);
    // No file was added, not even a partial one.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"vram.bmp", "vram.bmp.dib"}));
}

// Files that are not regular files, made in the test folder; `make` returns
// false where this machine does not allow one (a device node needs root).
// A kind with a fixed path (a system device) is not made but used as it is.
struct SpecialFile {
    // Label for messages and notes.
    std::string name;
    // Creates the kind at the given path and reports whether that worked; null for a kind that
    // already exists at its fixed path.
    std::function<bool(const std::string& path)> make;
    // Non-empty for a kind used where it stands instead of being made in the test folder.
    std::string fixedPath;
};

#ifndef _WIN32
// The list is built once, on first use; the make functions run each time a test asks for a file.
const std::vector<SpecialFile>& SpecialFiles() {
    static const std::vector<SpecialFile> kinds = {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, {}},
        {"socket",
         [](const std::string& p) {
             // The socket kind binds a Unix-domain socket to the path, which leaves a socket file
             // there.
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path is a fixed array that must also hold the terminating zero, so a longer
             // path cannot be bound and the kind is reported as not made.
             if (fd < 0 || p.size() >= sizeof address.sun_path) return false;
             std::strcpy(address.sun_path, p.c_str());
             bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);  // the socket file stays
             // Success depends only on the bind; the socket file outlives the closed descriptor.
             return bound;
         },
         {}},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, {}},
        {"looping symlink",
         [](const std::string& p) { return ::symlink((p + ".b").c_str(), p.c_str()) == 0 &&
                                           ::symlink(p.c_str(), (p + ".b").c_str()) == 0; },
         {}},
        {"symlink to a fifo",
         [](const std::string& p) { return ::mkfifo((p + ".fifo").c_str(), 0644) == 0 &&
                                           ::symlink((p + ".fifo").c_str(), p.c_str()) == 0; },
         {}},
        {"device node",
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, {}},
        {"/dev/null", nullptr, "/dev/null"},
    };
    // Kinds in order: fifo, socket, folder, looping symlink, symlink to a fifo, device node with
    // the same device numbers RestoreDevNull gives /dev/null, and /dev/null itself.
    return kinds;
}

// What a refused command must leave as it was: whether the path exists, its type and permission
// bits, and its inode.
struct NodeState {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    // A node replaced by a new file, of the same type or not, gets a new inode, so equality shows
    // the path still names the same node.
    bool operator==(const NodeState& o) const { return exists == o.exists && mode == o.mode && inode == o.inode; }
};

// lstat looks at the path itself, so for a symlink it reports the link and not its target; a path
// that cannot be read gives the default, exists false.
NodeState StateOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {true, st.st_mode, st.st_ino};
}

// Should a regression replace the machine's /dev/null, put it back (as root,
// which the replacement needed too) so the failure does not break the system.
void RestoreDevNull() {
    ::unlink("/dev/null");
    ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));
    ::chmod("/dev/null", 0666);
}
#else
// Windows: a folder, the device names that stand in every folder (with any
// extension), and a named pipe with a server waiting on it. The pipe's name
// carries the process id: the tests run in parallel, and a second server on
// the same single-instance name would not be made.
const std::vector<SpecialFile>& SpecialFiles() {
    // Static, so the name is built once per process and the server and the fixed path use the same
    // text.
    static const std::string pipeName = "\\\\.\\pipe\\hueloft-test-" + std::to_string(::GetCurrentProcessId());
    // Kinds in order: folder, NUL, a device name with an extension, and a named pipe.
    static const std::vector<SpecialFile> kinds = {
        {"folder", [](const std::string& p) { return std::filesystem::create_directory(p); }, {}},
        {"NUL", nullptr, "NUL"},
        {"device name with an extension", nullptr, "COM1.bmp"},
        {"named pipe",
         [](const std::string&) {
             // The server end stays open for the whole run.
             static HANDLE server = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                                       4096, 0, nullptr);
             // The static handle is created on the first call only, so later calls give the same
             // result without a second server.
             return server != INVALID_HANDLE_VALUE;
         },
         pipeName},
    };
    return kinds;
}

// On Windows only the file type is compared.
struct NodeState {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    bool operator==(const NodeState& o) const { return type == o.type; }
};

// symlink_status does not follow links; a failure is recorded in the ignored error code and leaves
// the type the library gives for it.
NodeState StateOf(const std::string& path) {
    std::error_code ignored;
    return {std::filesystem::symlink_status(path, ignored).type()};
}

// Nothing is put back on Windows.
void RestoreDevNull() {}
#endif

// Adds to the pair fixture a way to make each special kind and a program runner with a time limit.
class SpecialFileTest : public BatchTest {
protected:
    // The path of a special file of this kind, or empty when it cannot be made here.
    std::string make(const SpecialFile& kind) {
        // A fixed-path kind with no make function is used as it is; with one, that function runs
        // on the fixed path and a failure gives an empty string.
        if (!kind.fixedPath.empty()) return kind.make && !kind.make(kind.fixedPath) ? std::string() : kind.fixedPath;
        // Each made file gets a new numbered name, so no two kinds share a path.
        std::string path = dir.file("special-" + std::to_string(made_++));
        return kind.make(path) ? path : std::string();
    }
    ProgramRun hueloft(const std::vector<std::string>& args, const std::string& input = {}) {
        // A 10-second limit turns a program that blocks, for example on opening a fifo that has no
        // other end, into a timedOut result instead of a hung test.
        return RunProgram(HUELOFT_PROGRAM, args, input, std::chrono::seconds(10));
    }

private:
    // Counter for the numbered names; it starts at 0 for each test.
    int made_ = 0;
};

// Writing to a special file as a get output or as a put's --save-as target must fail with status
// 1, name the path, and leave the node in place.
TEST_F(SpecialFileTest, SpecialTargetsAreRefusedAndLeftAsTheyWere) {
    // pal.bmp is the file the pal-put8 command below puts.
    ASSERT_EQ(RunHueloft({"pal-get8", "--bmp", bmp, dir.file("pal.bmp")}).status, 0);
    const auto mainBefore = ReadBytes(bmp);
    for (const SpecialFile& kind : SpecialFiles()) {
        const std::string target = make(kind);
        if (target.empty()) {
            // A kind that cannot be made here, such as a device node without root, is noted and
            // skipped instead of failing the test.
            std::cout << "[ NOTE     ] no " << kind.name << " here (needs root); that row is left out\n";
            continue;
        }
        // Recorded before the commands, so a command that removes or replaces the node shows in
        // the comparison.
        const NodeState before = StateOf(target);
        const std::vector<std::vector<std::string>> commands = {
            {"img-get8", "--bmp", bmp, "--w", "2", target},
            {"pal-get4", "--bmp", bmp, target},
            {"pal-put8", "--bmp", bmp, "--save-as", target, dir.file("pal.bmp")},
        };
        for (const auto& args : commands) {
            ProgramRun run = hueloft(args);
            EXPECT_FALSE(run.timedOut) << kind.name << ": " << args[0] << " hangs";
            EXPECT_EQ(run.status, 1) << kind.name << ": " << args[0] << "\n" << run.err;
            // The message must name the special path.
            EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
            // Same existence, type and inode: nothing was renamed over the node or put in its
            // place.
            EXPECT_EQ(StateOf(target), before) << kind.name << " was replaced by " << args[0];
            // Checked right after each command, so a replaced /dev/null is put back before the
            // next command runs.
            if (target == "/dev/null" && !(StateOf(target) == before)) RestoreDevNull();
        }
    }
    // The fixture pair is unchanged by every refused command.
    EXPECT_EQ(ReadBytes(bmp), mainBefore);
}

// Reading from a special file as the main picture, the state picture, the file to put, the indexed
// file to put or the palette file must fail with status 1, name the path and never block.
TEST_F(SpecialFileTest, SpecialSourcesAreRefusedWithoutWaiting) {
    // Makes sure the pair loads and a get succeeds before the special sources are tried.
    ASSERT_EQ(RunHueloft({"img-get8", "--bmp", bmp, "--w", "2", dir.file("cut.bmp")}).status, 0);
    const auto mainBefore = ReadBytes(bmp), stateBefore = ReadBytes(bmp + ".dib");
    for (const SpecialFile& kind : SpecialFiles()) {
        const std::string source = make(kind);
        // Kinds that cannot be made here are skipped without a note.
        if (source.empty()) continue;
        const std::vector<std::vector<std::string>> commands = {
            {"img-get8", "--bmp", source, dir.file("out.bmp")},
            {"img-get8", "--bmp", bmp, "--dib", source, dir.file("out.bmp")},
            {"img-put8", "--bmp", bmp, source},
            {"img-put8", "--bmp", bmp, "--use-palette", source},
            {"pal-put4", "--bmp", bmp, source},
        };
        for (const auto& args : commands) {
            ProgramRun run = hueloft(args);
            EXPECT_FALSE(run.timedOut) << kind.name << ": " << args[0] << " hangs";
            EXPECT_EQ(run.status, 1) << kind.name << ": " << args[0] << "\n" << run.err;
            EXPECT_NE(run.err.find(source), std::string::npos) << run.err;
        }
        // No command wrote an output, even the gets whose only fault was their source.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp"))) << kind.name;
    }
    EXPECT_EQ(ReadBytes(bmp), mainBefore);
    EXPECT_EQ(ReadBytes(bmp + ".dib"), stateBefore);
}

// A get to '-' writes to standard output what it writes to a file, a put from '-' reads standard
// input, and the pair itself can never be '-'.
TEST_F(SpecialFileTest, DashStreamsTheFile) {
    // A get to "-" writes to standard output exactly what it writes to a file.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"img-get8", "--w", "3", "--h", "2"},
          std::vector<std::string>{"img-get4", "--use-palette", "--w", "2"}, std::vector<std::string>{"pal-get8"}}) {
        std::vector<std::string> toFile = options, toStream = options;
        // '--bmp PATH' goes right after the command name in both argument lists.
        for (auto* args : {&toFile, &toStream}) args->insert(args->begin() + 1, {"--bmp", bmp});
        toFile.push_back(dir.file("get.bmp"));
        toStream.push_back("-");
        ASSERT_EQ(hueloft(toFile).status, 0) << options[0];
        ProgramRun streamed = hueloft(toStream);
        ASSERT_EQ(streamed.status, 0) << streamed.err;
        auto expected = ReadBytes(dir.file("get.bmp"));
        // Standard output must be the very bytes of the file the same get wrote.
        EXPECT_EQ(streamed.out, std::string(expected.begin(), expected.end())) << options[0];
        // get.bmp is written again on each pass, and '-' never becomes a file.
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{"get.bmp", "vram.bmp", "vram.bmp.dib"}));
    }

    // A put from "-" reads standard input whole and saves the pair.
    ASSERT_EQ(hueloft({"img-get15", "--bmp", bmp, "--w", "3", dir.file("cut.bmp")}).status, 0);
    const auto cut = ReadBytes(dir.file("cut.bmp"));
    // The reference: the same put from the file, saved as a.bmp.
    ASSERT_EQ(hueloft({"img-put15", "--bmp", bmp, "--x", "4", "--save-as", dir.file("a.bmp"), dir.file("cut.bmp")}).status, 0);
    // The same BMP bytes come in on standard input, saved as b.bmp.
    ProgramRun put = hueloft({"img-put15", "--bmp", bmp, "--x", "4", "--save-as", dir.file("b.bmp"), "-"},
                             std::string(cut.begin(), cut.end()));
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(ReadBytes(dir.file("b.bmp")), ReadBytes(dir.file("a.bmp")));
    // Both halves of the pair match the put from the file.
    EXPECT_EQ(ReadBytes(dir.file("b.bmp.dib")), ReadBytes(dir.file("a.bmp.dib")));

    // Not a BMP on standard input: the failure names it and nothing is saved.
    ProgramRun bad = hueloft({"img-put8", "--bmp", bmp, "--save-as", dir.file("c.bmp"), "-"}, "not a picture");
    EXPECT_EQ(bad.status, 1);
    // With no file name, the message says 'standard input'.
    EXPECT_NE(bad.err.find("standard input"), std::string::npos) << bad.err;
    // Neither half of the pair is saved after the failure.
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.bmp")));

    // The pair itself is two files, never a stream.
    for (const auto& args : {std::vector<std::string>{"img-get8", "--bmp", "-", dir.file("x.bmp")},
                             std::vector<std::string>{"img-get8", "--bmp", bmp, "--dib", "-", dir.file("x.bmp")},
                             std::vector<std::string>{"img-put8", "--bmp", bmp, "--save-as", "-", dir.file("cut.bmp")}})
        EXPECT_EQ(RunHueloft(args).status, 2) << args[2] << " " << args[3];
}

#ifndef _WIN32
// With no display variables and a platform plugin named none, a get still succeeds, a failure
// still prints its message, and a usage error still gives status 2.
TEST_F(BatchTest, ProgramRunsWithoutADisplay) {
    // No display and a platform plugin that does not exist: the batch mode
    // must not need either.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none '" HUELOFT_PROGRAM
                          "' pal-get8 --bmp '" + bmp + "' --pal-x 2 '" + dir.file("p.bmp") + "' 2>'" +
                          dir.file("err.txt") + "'";
    // std::system runs the line through the shell, which removes the variables and sends standard
    // error to err.txt.
    ASSERT_EQ(std::system(command.c_str()), 0);
    Image p;
    LoadImageFile(p, dir.file("p.bmp"));
    // pal-get8 writes a row of 256 entries.
    EXPECT_EQ(p.width(), 256);
    // --pal-x 2 starts the line at column 2 of row 0.
    EXPECT_EQ(p.pixel(0, 0), LevelColour(2, 0));

    std::string bad = "'" HUELOFT_PROGRAM "' img-put8 --bmp '" + bmp + "' '" + dir.file("no.bmp") + "' 2>'" +
                      dir.file("err.txt") + "'";
    int status = std::system(bad.c_str());
    // WEXITSTATUS reads the program's status out of the value std::system returns.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    auto err = ReadBytes(dir.file("err.txt"));
    // The first 9 bytes of standard error are the 'hueloft: ' prefix.
    EXPECT_EQ(std::string(err.begin(), err.begin() + 9), "hueloft: ");

    std::string usage = "'" HUELOFT_PROGRAM "' --frobnicate 2>/dev/null";
    // An unknown option at the top level is a usage error with status 2.
    EXPECT_EQ(WEXITSTATUS(std::system(usage.c_str())), 2);
}
#endif

#ifndef _WIN32
// After --view, an unknown option or a badly formed width is a usage error with status 2 and two
// lines of standard error, reached with no display at all.
TEST_F(BatchTest, AnUnknownOptionAfterViewIsAUsageErrorWithoutADisplay) {
#ifndef HUELOFT_HAS_WINDOW
    // Skips where the build has no window program.
    GTEST_SKIP() << "this build has no window to start";
#endif
    // Never a window for a mistake, and no display needed to say so.
    for (const char* option : {"--bogus", "--fb-width=3"}) {
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none '" HUELOFT_PROGRAM
                                    "' --view " + std::string(option) + " 2>'" + dir.file("err.txt") + "'";
        const int status = std::system(command.c_str());
        // The program must exit on its own, not be ended by a signal.
        ASSERT_TRUE(WIFEXITED(status)) << option;
        EXPECT_EQ(WEXITSTATUS(status), 2) << option;
        const auto bytes = ReadBytes(dir.file("err.txt"));
        const std::string err(bytes.begin(), bytes.end());
        EXPECT_EQ(err.rfind("hueloft: ", 0), 0u) << err;
        // The message names the offending option text.
        EXPECT_NE(err.find(option), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    }
}

#ifdef __linux__
// With LD_TRACE_LOADED_OBJECTS set, the Linux loader lists the libraries the program needs and
// exits without running it; no Qt library may be among them.
TEST_F(BatchTest, TheBatchModeLoadsNoQtLibrary) {
    // The loader lists every library the program would load, as ldd does.
    const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" HUELOFT_PROGRAM "' >'" + dir.file("libs.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto bytes = ReadBytes(dir.file("libs.txt"));
    const std::string libs(bytes.begin(), bytes.end());
    // libc is expected in the list, so an empty or failed trace cannot pass.
    EXPECT_NE(libs.find("libc.so"), std::string::npos) << libs;
    EXPECT_EQ(libs.find("libQt"), std::string::npos) << libs;
}

// Starting with no command, with --view, or with --view and a pair must turn the same process into
// the window program.
TEST_F(BatchTest, AWindowStartBecomesTheWindowProgram) {
#ifndef HUELOFT_HAS_WINDOW
    // Skips where the build has no window program.
    GTEST_SKIP() << "this build has no window to start";
#endif
    // The same process goes on as the window program, its window open (the
    // offscreen platform needs no display), until it is ended here.
    std::ofstream(dir.file("start.sh")) << "QT_QPA_PLATFORM=offscreen \"$@\" >/dev/null 2>&1 & pid=$!\n"
                                           "for i in $(seq 300); do\n"
                                           "  case $(readlink /proc/$pid/exe) in */hueloft-window) kill $pid; exit 0;; esac\n"
                                           "  sleep 0.1\n"
                                           "done\n"
                                           "kill $pid; exit 1\n";
    // Three starts: no arguments, --view alone, and --view with a width and a pair.
    for (const std::string& args : std::vector<std::string>{"", " --view", " --view --fb-width 8 '" + bmp + "'"}) {
        // The script runs the program in the background and checks /proc/PID/exe every 0.1 s, up
        // to 300 times (about 30 s); it exits 0 once that process runs an executable ending in
        // /hueloft-window and 1 otherwise, killing the process either way.
        const std::string command = "bash '" + dir.file("start.sh") + "' '" HUELOFT_PROGRAM "'" + args;
        EXPECT_EQ(std::system(command.c_str()), 0) << args;
    }
}
#endif

// The sample script, run by its own path from an empty folder, must succeed and make a pair that a
// get can read.
TEST_F(BatchTest, TheSampleScriptRunsAsTheReadmeTypesIt) {
    // `docs/sample/make_sample_vram.py vram`, run as written (it must be
    // executable), from an empty folder; its pair then opens.
    TempDir empty;
    // Run by its path, not through an interpreter, so the script must be executable and start with
    // a working interpreter line.
    const std::string command = "cd '" + empty.path().string() + "' && '" HUELOFT_SOURCE_DIR
                                "/docs/sample/make_sample_vram.py' vram >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // A 4-word 15-bit cut of the new pair must succeed.
    const Result r = RunHueloft({"img-get15", "--bmp", empty.file("vram.bmp"), "--w", "4", empty.file("o.bmp")});
    EXPECT_EQ(r.status, 0) << r.err;
}
#endif

#ifdef HUELOFT_WINDOWED_PROGRAM
// The windowed program and the console program must give the same status, standard output and
// standard error for the same command.
TEST_F(BatchTest, WindowedProgramRunsTheBatchModeAsTheConsoleProgram) {
    // Windows' hueloft.exe (no console of its own) given a command: the same
    // output, messages and status as the console's hueloft.com.
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Cases cover a picture on standard output, a failure message, a usage error and the version
    // text.
    const Case cases[] = {
        {{"pal-get8", "--bmp", bmp, "--pal-x", "2", "-"}, 0},  // a picture on standard output
        {{"img-put8", "--bmp", bmp, dir.file("no.bmp")}, 1},    // a message on standard error
        {{"--frobnicate"}, 2},                                  // the usage
        {{"--version"}, 0},
    };
    for (const Case& c : cases) {
        const ProgramRun console = RunProgram(HUELOFT_PROGRAM, c.args, {}, std::chrono::seconds(30));
        const ProgramRun windowed = RunProgram(HUELOFT_WINDOWED_PROGRAM, c.args, {}, std::chrono::seconds(30));
        EXPECT_FALSE(windowed.timedOut) << c.args[0];
        EXPECT_EQ(console.status, c.status) << c.args[0] << "\n" << console.err;
        EXPECT_EQ(windowed.status, c.status) << c.args[0] << "\n" << windowed.err;
        EXPECT_EQ(windowed.out, console.out) << c.args[0];
        EXPECT_EQ(windowed.err, console.err) << c.args[0];
        // At least one stream must carry text, so two equally silent programs cannot pass.
        EXPECT_FALSE(console.out.empty() && console.err.empty()) << c.args[0] << " printed nothing";
    }
}
#endif


// ---- Frame buffer files --------------------------------------------------------

// The words of the pair at `where` after img-put15 of `cut` at (5, 1), run in
// process as the window runs it.
testing::Bytes WordsAfterPut(const PairLocation& where, const std::string& cut) {
    // Loads the pair, sets only x and y as text, lets the scripted open dialog answer with the
    // cut, runs ImgPut15 and encodes the result as plain words; the reference for the put tests of
    // frame buffers and states.
    Workspace images;
    LoadPicturePair(images, where);
    TextRegionFields fields;
    fields.setText(RegionFields::ImgX, "5");
    fields.setText(RegionFields::ImgY, "1");
    testing::ScriptedDialog open, save;
    open.answer(cut);
    CommandEnv env{images, fields, open, save};
    ImgPut15(env);
    MemorySink words;
    // Plain words, the form of a .bin file, so callers compare them with the bytes of a .bin file
    // or with the words inside a state.
    EncodeFrameBuffer(images.mainPicture, images.statePicture, FrameBufferForm::Plain, words);
    return words.bytes();
}

// Fixture with one set of frame buffer words written as vram.bin and, spaced, as vram.pvv, plus a
// 3 x 2 cut to put.
class FrameBufferBatchTest : public ::testing::Test {
protected:
    TempDir dir;
    // 64 x 4 words, read 64 words a row; the same words plain and spaced.
    const testing::Bytes words = testing::WordBytes(64 * 4, 9);
    void SetUp() override {
        testing::WriteBytes(dir.file("vram.bin"), words);
        testing::WriteBytes(dir.file("vram.pvv"), testing::SpacedBytes(words));
        WriteImageFile(MakeImage(3, 2, LevelColour), dir.file("cut.bmp"));
    }
    // Runs the program with the runner's default arguments for input and time limit.
    ProgramRun hueloft(const std::vector<std::string>& args) { return RunProgram(HUELOFT_PROGRAM, args); }
    // What img-put15 of cut.bmp at (5, 1) does to the words.
    testing::Bytes editedWords() { return WordsAfterPut(PairAt(dir.file("vram.bin"), 64), dir.file("cut.bmp")); }
};

// A put without --save-as rewrites each frame buffer file in its own form; with --save-as the new
// file's name picks the form, and the source stays as it was.
TEST_F(FrameBufferBatchTest, PutSavesTheFrameBufferInItsOwnFormOrAsSaveAsAsks) {
    const testing::Bytes edited = editedWords();
    // The put must change some words, or the comparisons below would prove nothing.
    ASSERT_NE(edited, words);
    // Both files are edited in place by the same put at 5, 1 with a width of 64.
    for (const char* name : {"vram.bin", "vram.pvv"}) {
        ProgramRun put = hueloft({"img-put15", "--bmp", dir.file(name), "--fb-width", "64", "--x", "5", "--y", "1",
                                  dir.file("cut.bmp")});
        ASSERT_EQ(put.status, 0) << put.err;
    }
    EXPECT_EQ(ReadBytes(dir.file("vram.bin")), edited);
    // The .pvv keeps its spaced form around the edited words.
    EXPECT_EQ(ReadBytes(dir.file("vram.pvv")), testing::SpacedBytes(edited));

    // --save-as in the other form, and as a BMP pair; the source stays as it was.
    testing::WriteBytes(dir.file("vram.pvv"), testing::SpacedBytes(words));
    // The .RAW name, upper case included, asks for plain words.
    ProgramRun asPlain = hueloft({"img-put15", "--bmp", dir.file("vram.pvv"), "--fb-width", "64", "--x", "5", "--y",
                                  "1", "--save-as", dir.file("edited.RAW"), dir.file("cut.bmp")});
    ASSERT_EQ(asPlain.status, 0) << asPlain.err;
    EXPECT_EQ(ReadBytes(dir.file("edited.RAW")), edited);
    // The .pvv source is untouched.
    EXPECT_EQ(ReadBytes(dir.file("vram.pvv")), testing::SpacedBytes(words));
    ProgramRun asPair = hueloft({"img-put15", "--bmp", dir.file("vram.pvv"), "--fb-width", "64", "--x", "5", "--y",
                                 "1", "--save-as", dir.file("edited.bmp"), dir.file("cut.bmp")});
    ASSERT_EQ(asPair.status, 0) << asPair.err;
    Workspace pair;
    LoadPicturePair(pair, PairAt(dir.file("edited.bmp")));
    // A .bmp name writes a pair of 64 x 4 pixels, one pixel per word.
    EXPECT_EQ(pair.mainPicture.width(), 64);
    EXPECT_EQ(pair.statePicture.height(), 4);
}

// A width of 0, above 32768, negative, not a number, empty, decimal or missing, and --dib beside a
// frame buffer file, are all usage errors that write nothing.
TEST_F(FrameBufferBatchTest, WidthAndStatePathAreCheckedAsUsage) {
    const std::string bin = dir.file("vram.bin");
    // In the seventh case --fb-width takes the output path as its value, which is not a number.
    const std::vector<std::vector<std::string>> wrong = {
        {"img-get8", "--bmp", bin, "--fb-width", "0", dir.file("o.bmp")},
        {"img-get8", "--bmp", bin, "--fb-width", "32769", dir.file("o.bmp")},
        {"img-get8", "--bmp", bin, "--fb-width", "-64", dir.file("o.bmp")},
        {"img-get8", "--bmp", bin, "--fb-width", "wide", dir.file("o.bmp")},
        {"img-get8", "--bmp", bin, "--fb-width", "", dir.file("o.bmp")},
        {"img-get8", "--bmp", bin, "--fb-width", "64.0", dir.file("o.bmp")},
        {"img-get8", "--bmp", bin, "--fb-width", dir.file("o.bmp")},
        {"img-put8", "--bmp", bin, "--dib", bin + ".dib", dir.file("cut.bmp")},
        {"pal-get8", "--bmp", dir.file("vram.pvv"), "--dib", dir.file("vram.pvv"), dir.file("o.bmp")},
    };
    const auto before = dir.listing();
    for (const auto& args : wrong) {
        ProgramRun run = hueloft(args);
        // Arguments 3 and 4 name the option and value under test.
        EXPECT_EQ(run.status, 2) << args[3] << " " << args[4] << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("hueloft: ", 0), 0u) << run.err;
        EXPECT_TRUE(testing::IsUsageError(run));
    }
    EXPECT_EQ(dir.listing(), before);
    EXPECT_EQ(ReadBytes(bin), words);

    // The width reads as the fields do; 1 and 32768 are in range.
    ASSERT_EQ(hueloft({"pal-get8", "--bmp", bin, "--fb-width", "$40", "--pal-y", "1", dir.file("p.bmp")}).status, 0);
    Image palette;
    LoadImageFile(palette, dir.file("p.bmp"));
    // At --fb-width $40 (64) a row is 64 words, 128 bytes, so row 1's first word is bytes 128 and
    // 129, low byte first, where pal-get8 at --pal-y 1 starts.
    const PixelWord secondRow = static_cast<PixelWord>(words[128] | words[129] << 8);
    EXPECT_EQ(palette.pixel(0, 0), WordToColor(secondRow).main);
    // A width of 1 is in range, and 256 words make 256 rows of one word.
    EXPECT_EQ(hueloft({"pal-get8", "--bmp", bin, "--fb-width", "1", dir.file("p.bmp")}).status, 0);
    ProgramRun tooWide = hueloft({"pal-get8", "--bmp", bin, "--fb-width", "32768", dir.file("p.bmp")});
    EXPECT_EQ(tooWide.status, 1);  // in range, but 256 words are not a row of 32768
    EXPECT_NE(tooWide.err.find("rows of 32768 words"), std::string::npos) << tooWide.err;
}

// A frame buffer file too short for a row, a spaced file with a byte out of place, an empty file
// and a missing file each fail with one line that starts with the file's path and gives the
// reason.
TEST_F(FrameBufferBatchTest, BadFrameBuffersFailWithTheirNameAndNothingIsWritten) {
    // 127 bytes: one byte short of a single 64-word row of 128 bytes.
    testing::WriteBytes(dir.file("short.bin"), testing::Bytes(127, 1));
    testing::Bytes dirty = testing::SpacedBytes(words);
    // One byte of the spaced form set to 7 at offset 1000, which the reason below names.
    dirty[1000] = 7;
    testing::WriteBytes(dir.file("dirty.pvv"), dirty);
    testing::WriteBytes(dir.file("empty.raw"), {});
    const auto before = dir.listing();
    const std::pair<const char*, const char*> cases[] = {
        {"short.bin", "not a whole number of rows of 64 words"},
        {"dirty.pvv", "byte 1000 lies in a null space"},
        {"empty.raw", "the file is empty"},
        {"missing.pvv", "cannot open the file"},
    };
    for (const auto& [name, reason] : cases) {
        ProgramRun run = hueloft({"img-put8", "--bmp", dir.file(name), "--fb-width", "64", "--save-as",
                                  dir.file("out.pvv"), dir.file("cut.bmp")});
        EXPECT_EQ(run.status, 1) << name;
        // The message starts with 'hueloft: ', the path and ': ' before the reason.
        EXPECT_EQ(run.err.rfind("hueloft: " + dir.file(name) + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // The --save-as target out.pvv was never written.
    EXPECT_EQ(dir.listing(), before);
}

// Re-saves indexed PNGs as image tools do (Debian's optipng, pngquant and
// ImageMagick); the Windows tests under Wine cannot start them.
#ifdef _WIN32
inline constexpr bool kHaveImageTools = false;
#else
// On other systems the image tool tests run, and a missing tool fails their status check.
inline constexpr bool kHaveImageTools = true;
#endif

// Fixture with a 300 x 8 pair whose row 7 holds a 256-entry palette line and whose 16 x 4 region
// at 0, 0 holds words that refer to that line.
class PaletteKeepBatchTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string bmp = dir.file("vram.bmp");
    // The palette line in row 7: 256 colours, each once. The region at 0, 0
    // uses 40 of them, with the state bit where a high byte is 128 or more.
    static Colour LineColour(int i) {
        // Low byte i, next byte 255 - i, high byte (i * 37) & 0xFF; the low byte alone keeps all
        // 256 entries different.
        return static_cast<Colour>(i) | static_cast<Colour>(255 - i) << 8 | static_cast<Colour>((i * 37) & 0xFF) << 16;
    }
    void SetUp() override {
        Workspace pair;
        // Row 7, columns 0 to 255 hold the line; every other pixel of the main picture is black.
        pair.mainPicture = MakeImage(300, 8, [](int x, int y) { return y == 7 && x < 256 ? LineColour(x) : kBlack; });
        pair.statePicture = MakeImage(300, 8, [](int, int) { return kBlack; });
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) {
                // Both lo and hi fall in 100 to 139; e.g. x 0, y 0 gives lo 100, hi 111.
                const int lo = 100 + (x * 7 + y * 13) % 40, hi = 100 + (x * 3 + y * 5 + 11) % 40;
                // WordToColor splits the word into the colours of the two pictures, and both are
                // set at the same place.
                const ColourPair c = WordToColor(WordFromBytes(lo, hi));
                pair.mainPicture.setPixel(x, y, c.main);
                pair.statePicture.setPixel(x, y, c.state);
            }
        // Saved as vram.bmp with its state picture beside it.
        SavePicturePair(pair, bmp, bmp + ".dib");
    }
    // The pair's words, as a frame buffer file holds them.
    std::vector<std::uint8_t> Words(const std::string& pairBmp) {
        // convert to a .bin next to the pair, then read back as the pair's plain words.
        const std::string bin = pairBmp + ".words.bin";
        EXPECT_EQ(RunHueloft({"convert", "--bmp", pairBmp, bin}).status, 0);
        return ReadBytes(bin);
    }
    static std::vector<std::uint32_t> PaletteOf(const std::string& png) {
        // The palette read from the PNG's header.
        return testing::ReadPngHeader(ReadBytes(png)).palette;
    }
    // The image tools' re-saves of an indexed PNG.
    struct Tool {
        // Label for messages and the prefix of the output names.
        const char* name;
        std::string program;
        // Arguments for the tool, with the input PNG and the output path in the places the tool
        // expects.
        std::vector<std::string> args;
        // The path the tool writes.
        std::string out;
    };
    // optipng, pngquant and ImageMagick at their installed paths, each writing its own output into
    // the test folder.
    std::vector<Tool> Tools(const std::string& png) const {
        return {
            {"optipng", "/usr/bin/optipng", {"-quiet", "-o7", "-out", dir.file("optipng.png"), png}, dir.file("optipng.png")},
            {"pngquant", "/usr/bin/pngquant", {"--force", "--output", dir.file("pngquant.png"), "256", png},
             dir.file("pngquant.png")},
            {"ImageMagick", "/usr/bin/convert", {png, "PNG8:" + dir.file("magick.png")}, dir.file("magick.png")},
        };
    }
};

// After an image tool rewrites the palette, putting the file's palette changes the line, while
// --palette keep gives back the original words exactly.
TEST_F(PaletteKeepBatchTest, FilesResavedByImageToolsGoBackExactly) {
    if (!kHaveImageTools) GTEST_SKIP() << "optipng, pngquant and ImageMagick cannot run beside the Windows tests under Wine";
    // The original words, before any put.
    const std::vector<std::uint8_t> original = Words(bmp);
    const std::string tiles = dir.file("tiles.png");
    ASSERT_EQ(RunHueloft({"img-get8", "--bmp", bmp, "--use-palette", "--pal-y", "7", "--w", "16", "--h", "4", tiles})
                  .status,
              0);
    // The get writes the whole line, 256 entries, as the PNG's palette.
    ASSERT_EQ(PaletteOf(tiles).size(), 256u);
    for (const Tool& tool : Tools(tiles)) {
        // Each tool gets up to 60 seconds.
        const testing::ProgramRun run = RunProgram(tool.program, tool.args, {}, std::chrono::seconds(60));
        ASSERT_EQ(run.status, 0) << tool.name << ": " << run.err << " (scripts/install-deps.sh installs it)";
        // The tool shortened or renumbered the palette: the file's palette is
        // no longer the line.
        const std::vector<std::uint32_t> palette = PaletteOf(tool.out);
        // A shorter palette shows the file no longer matches the line entry for entry.
        EXPECT_LT(palette.size(), 256u) << tool.name;

        // The put that writes the file's palette changes the line, and so
        // every other texture that shares it...
        const std::string written = dir.file(std::string(tool.name) + "-file.bmp");
        Result put = RunHueloft({"img-put8", "--bmp", bmp, "--use-palette", "--pal-y", "7", "--save-as", written, tool.out});
        ASSERT_EQ(put.status, 0) << tool.name << ": " << put.err;
        EXPECT_NE(Words(written), original) << tool.name;
        // ... the put that keeps the line gives the pair back exactly.
        const std::string kept = dir.file(std::string(tool.name) + "-keep.bmp");
        put = RunHueloft({"img-put8", "--bmp", bmp, "--use-palette", "--pal-y", "7", "--palette", "keep", "--save-as",
                          kept, tool.out});
        ASSERT_EQ(put.status, 0) << tool.name << ": " << put.err;
        // keep succeeds without any warning.
        EXPECT_EQ(put.err, "") << tool.name;
        EXPECT_EQ(Words(kept), original) << tool.name;
    }
}

// With the same colour at several line entries, --palette keep must still give back the original
// words after each tool's rewrite.
TEST_F(PaletteKeepBatchTest, ALineThatHoldsAColourTwiceGoesBackExactly) {
    if (!kHaveImageTools) GTEST_SKIP() << "optipng, pngquant and ImageMagick cannot run beside the Windows tests under Wine";
    // Entries 110 and 130 repeat entry 105's colour, 120 repeats 101's; the
    // region uses all five.
    Workspace pair;
    // The fixture pair is changed and saved again before the original words are read.
    LoadPicturePair(pair, bmp, bmp + ".dib");
    pair.mainPicture.setPixel(110, 7, LineColour(105));
    pair.mainPicture.setPixel(130, 7, LineColour(105));
    pair.mainPicture.setPixel(120, 7, LineColour(101));
    SavePicturePair(pair, bmp, bmp + ".dib");
    const std::vector<std::uint8_t> original = Words(bmp);
    const std::string tiles = dir.file("tiles.png");
    ASSERT_EQ(RunHueloft({"img-get8", "--bmp", bmp, "--use-palette", "--pal-y", "7", "--w", "16", "--h", "4", tiles})
                  .status,
              0);
    for (const Tool& tool : Tools(tiles)) {
        const testing::ProgramRun run = RunProgram(tool.program, tool.args, {}, std::chrono::seconds(60));
        ASSERT_EQ(run.status, 0) << tool.name << ": " << run.err;
        const std::string kept = dir.file(std::string(tool.name) + "-keep.bmp");
        // Only the keep put is checked here.
        const Result put = RunHueloft({"img-put8", "--bmp", bmp, "--use-palette", "--pal-y", "7", "--palette", "keep",
                                       "--save-as", kept, tool.out});
        ASSERT_EQ(put.status, 0) << tool.name << ": " << put.err;
        EXPECT_EQ(Words(kept), original) << tool.name;
    }
}

// The same keep round trip for a 4-bit get and put, through pngquant at 16 colours.
TEST_F(PaletteKeepBatchTest, FourBitFilesToo) {
    if (!kHaveImageTools) GTEST_SKIP() << "pngquant cannot run beside the Windows tests under Wine";
    // Nibbles of the region's words, read against the line's first 16 entries.
    Workspace pair;
    LoadPicturePair(pair, bmp, bmp + ".dib");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            // The last nibble uses % 8, the others % 16; e.g. x 1, y 0 gives nibbles 1, 3, 14 and
            // 1.
            const ColourPair c = WordToColor(JoinNibbles({(x + y) % 16, (x * 3) % 16, 15 - x % 16, (y * 5 + x) % 8}));
            pair.mainPicture.setPixel(x, y, c.main);
            pair.statePicture.setPixel(x, y, c.state);
        }
    SavePicturePair(pair, bmp, bmp + ".dib");
    const std::vector<std::uint8_t> original = Words(bmp);
    const std::string tiles = dir.file("tiles4.png");
    ASSERT_EQ(RunHueloft({"img-get4", "--bmp", bmp, "--use-palette", "--pal-y", "7", "--w", "16", "--h", "4", tiles})
                  .status,
              0);
    // pngquant limited to 16 colours.
    const testing::ProgramRun run = RunProgram(
        "/usr/bin/pngquant", {"--force", "--output", dir.file("q4.png"), "16", tiles}, {}, std::chrono::seconds(60));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(RunHueloft({"img-put4", "--bmp", bmp, "--use-palette", "--pal-y", "7", "--palette", "keep", "--save-as",
                          dir.file("back4.bmp"), dir.file("q4.png")})
                  .status,
              0);
    // The put with keep gives back the original words.
    EXPECT_EQ(Words(dir.file("back4.bmp")), original);
}

// With --palette keep, a pixel whose colour is in no line entry is refused with its colour and
// position, and the pair is not saved.
TEST_F(PaletteKeepBatchTest, AColourTheLineLacksRefusesAndSavesNothing) {
    const auto mainBefore = ReadBytes(bmp), stateBefore = ReadBytes(bmp + ".dib");
    // A 3 x 2 indexed image of two entries: entry 0 is line entry 5's colour, entry 1 a colour
    // that is not in the line.
    Image foreign = Image::Indexed(3, 2, 8, {LineColour(5), 0x00010203}, false);
    // Pixel 2, 1 is set to entry 1; it is the pixel the message names.
    foreign.indexRow(1)[2] = 1;
    WriteImageFile(foreign, dir.file("foreign.png"));
    const Result r = RunHueloft(
        {"img-put8", "--bmp", bmp, "--use-palette", "--pal-y", "7", "--palette", "keep", dir.file("foreign.png")});
    EXPECT_EQ(r.status, 1);
    // One line, ending in 'nothing put'.
    EXPECT_EQ(r.err, "hueloft: " + dir.file("foreign.png") +
                         ": the colour #030201 of pixel 2, 1 is not in the palette line; nothing put\n");
    EXPECT_EQ(ReadBytes(bmp), mainBefore);
    EXPECT_EQ(ReadBytes(bmp + ".dib"), stateBefore);
}

// A get with --alpha marks the words 0x0000 as transparent, and a put turns those marks back into
// the same words, with or without its own --alpha.
TEST_F(PaletteKeepBatchTest, AlphaGetsAndPutsGoRoundTrip) {
    // Two words 0x0000 in the region, and line entry 9 the word 0x0000.
    Workspace pair;
    LoadPicturePair(pair, bmp, bmp + ".dib");
    // The two places in the region set to black in both pictures.
    const std::pair<int, int> zeros[] = {{3, 1}, {7, 2}};
    for (const auto& [x, y] : zeros) {
        pair.mainPicture.setPixel(x, y, kBlack);
        pair.statePicture.setPixel(x, y, kBlack);
    }
    // Row 7, column 9 is line entry 9.
    pair.mainPicture.setPixel(9, 7, kBlack);
    pair.statePicture.setPixel(9, 7, kBlack);
    SavePicturePair(pair, bmp, bmp + ".dib");
    const std::vector<std::uint8_t> original = Words(bmp);
    // The same pair with other words where the zeros were: the puts bring them back.
    const std::string other = dir.file("other.bmp");
    // Only the main picture turns white at the zeros, enough to change the words there, as the
    // assertion below checks.
    for (const auto& [x, y] : zeros) pair.mainPicture.setPixel(x, y, kWhite);
    SavePicturePair(pair, other, other + ".dib");
    ASSERT_NE(Words(other), original);

    // The get and put commands, and for the indexed case the palette options both of them take.
    struct Case {
        const char* get;
        const char* put;
        std::vector<std::string> palette;
    } cases[] = {
        {"img-get15", "img-put15", {}},
        {"img-get8", "img-put8", {"--use-palette", "--pal-y", "7"}},
    };
    for (const Case& c : cases) {
        const std::string png = dir.file(std::string(c.get) + ".png");
        // A 16 x 4 region covers both zero places.
        std::vector<std::string> get = {c.get, "--bmp", bmp, "--alpha", "--w", "16", "--h", "4"};
        get.insert(get.end(), c.palette.begin(), c.palette.end());
        get.push_back(png);
        ASSERT_EQ(RunHueloft(get).status, 0) << c.get;
        Image cut;
        ReadImageFile(cut, png);
        // A 15-bit get marks pixels; an indexed get marks palette entries.
        if (c.palette.empty()) {
            // Colours: transparent exactly where the word is 0x0000.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 16; ++x) {
                    const bool zero = std::find(std::begin(zeros), std::end(zeros), std::make_pair(x, y)) != std::end(zeros);
                    // The image must be transparent exactly at the two zero places.
                    EXPECT_EQ(cut.isTransparent(x, y), zero) << x << ", " << y;
                }
        } else {
            // Indices: the palette entries whose word is 0x0000.
            ASSERT_GE(cut.transparentEntries().size(), 10u);
            // Exactly entry 9 is marked; the size check before it ensures index 9 exists.
            for (std::size_t i = 0; i < cut.transparentEntries().size(); ++i)
                EXPECT_EQ(cut.transparentEntries()[i], i == 9) << "entry " << i;
        }
        // Put into `other`, whose zero words were changed, so only the transparency can bring them
        // back.
        std::vector<std::string> put = {c.put, "--bmp", other, "--save-as", dir.file("back.bmp")};
        put.insert(put.end(), c.palette.begin(), c.palette.end());
        put.push_back(png);
        ASSERT_EQ(RunHueloft(put).status, 0) << c.put;
        EXPECT_EQ(Words(dir.file("back.bmp")), original) << c.put;
        // The put takes the get's --alpha too, to the same words.
        put.insert(put.end() - 1, "--alpha");
        // Removed so that the second put must write the file again.
        std::filesystem::remove(dir.file("back.bmp"));
        const Result withAlpha = RunHueloft(put);
        ASSERT_EQ(withAlpha.status, 0) << c.put << ": " << withAlpha.err;
        EXPECT_EQ(Words(dir.file("back.bmp")), original) << c.put << " --alpha";
    }

    // A put takes a fully transparent pixel as the word 0x0000, whatever its colour.
    Image white = MakeImage(2, 1, [](int, int) { return kWhite; });
    // Pixel 1, 0 fully transparent; both pixels are white in colour.
    white.setTransparent(1, 0, true);
    WriteImageFile(white, dir.file("clear.png"));
    ASSERT_EQ(RunHueloft({"img-put15", "--bmp", bmp, "--x", "20", "--save-as", dir.file("clear.bmp"),
                          dir.file("clear.png")})
                  .status,
              0);
    Workspace cleared;
    LoadPicturePair(cleared, dir.file("clear.bmp"), dir.file("clear.bmp") + ".dib");
    // The opaque white pixel becomes a word with all low 15 bits set; the top bit is left out of
    // the check.
    EXPECT_EQ(ColorToWord(cleared.mainPicture.pixel(20, 0), cleared.statePicture.pixel(20, 0)) & 0x7FFF, 0x7FFF);
    // The transparent white pixel becomes 0x0000, state bit included.
    EXPECT_EQ(ColorToWord(cleared.mainPicture.pixel(21, 0), cleared.statePicture.pixel(21, 0)), 0x0000);
}

// A put that drops a column warns and succeeds, --use-palette with a file that is not indexed
// warns and succeeds, and palette or alpha options where they mean nothing are usage errors.
TEST_F(PaletteKeepBatchTest, WarningsAndMisusedOptions) {
    // A put that leaves a column out says so and succeeds.
    WriteImageFile(MakeImage(5, 1, [](int, int) { return kBlack; }), dir.file("odd.bmp"));
    // 5 pixels at 2 pixels a word fill 2 words, so the fifth pixel is not put.
    Result r = RunHueloft({"img-put8", "--bmp", bmp, "--save-as", dir.file("out.bmp"), dir.file("odd.bmp")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "hueloft: warning: " + dir.file("odd.bmp") +
                         ": 5 pixels wide; the last column is not put (Put 8 bit takes 2 pixels a word)\n");
    // Use Palette with a file that is not indexed writes the halftone palette, and says so.
    r = RunHueloft({"img-put8", "--bmp", bmp, "--use-palette", "--save-as", dir.file("out.bmp"), dir.file("odd.bmp")});
    EXPECT_EQ(r.status, 0);
    // Searched, not matched whole, since the warning may not be the only line.
    EXPECT_NE(r.err.find("hueloft: warning: " + dir.file("odd.bmp") + ": not an 8-bit indexed image; Use Palette "
                         "wrote the halftone palette into the palette line\n"),
              std::string::npos)
        << r.err;

    // An unknown palette value, keep without --use-palette, --palette with a 15-bit put, --palette
    // with a get, and --alpha with a BMP source.
    const std::vector<std::vector<std::string>> misused = {
        {"img-put8", "--bmp", bmp, "--use-palette", "--palette", "mine", dir.file("odd.bmp")},
        {"img-put8", "--bmp", bmp, "--palette", "keep", dir.file("odd.bmp")},
        {"img-put15", "--bmp", bmp, "--palette", "file", dir.file("odd.bmp")},
        {"img-get8", "--bmp", bmp, "--use-palette", "--palette", "keep", dir.file("g.png")},
        {"img-put15", "--bmp", bmp, "--alpha", dir.file("odd.bmp")},
    };
    for (const auto& args : misused) {
        r = RunHueloft(args);
        // Arguments 3 and 4 are the options under test.
        EXPECT_EQ(r.status, 2) << args[3] << " " << args[4];
        EXPECT_TRUE(testing::IsUsageError(r));
    }
}

// ---- Savestates ----------------------------------------------------------------

class SavestateBatchTest : public ::testing::Test {
protected:
    // Fixture with a built savestate as slot1.sav and a 3 x 2 cut to put.
    TempDir dir;
    // 524288 words: the frame buffer of 1024 x 512 words that the pair test below expects.
    const testing::Bytes vram = testing::WordBytes(512 * 1024, 21);
    // Holds the whole state file, its unpacked data, and the offset of the frame buffer words in
    // that data.
    const testing::BuiltState built = testing::DuckStationState(vram, 2);
    const std::string state = dir.file("slot1.sav");
    void SetUp() override {
        testing::WriteBytes(state, built.file);
        WriteImageFile(MakeImage(3, 2, LevelColour), dir.file("cut.bmp"));
    }
    // Runs the program with the runner's default arguments for input and time limit.
    ProgramRun hueloft(const std::vector<std::string>& args) { return RunProgram(HUELOFT_PROGRAM, args); }
    // What img-put15 of cut.bmp at (5, 1) does to the words.
    testing::Bytes editedWords() { return WordsAfterPut(PairAt(state), dir.file("cut.bmp")); }
    // The data of a DuckStation file with `words` in its frame buffer.
    testing::Bytes DataWith(const testing::Bytes& words) const {
        // A copy of the built data with `words` over the frame buffer at its offset: what a state
        // edited to those words must unpack to.
        testing::Bytes data = built.data.data;
        std::copy(words.begin(), words.end(), data.begin() + static_cast<std::ptrdiff_t>(built.data.vram));
        return data;
    }
};

// A put without --save-as rewrites the state file in place in its packed form, changing only the
// frame buffer words.
TEST_F(SavestateBatchTest, PutSavesIntoTheStateAsItCame) {
    const testing::Bytes edited = editedWords();
    ProgramRun put = hueloft({"img-put15", "--bmp", state, "--x", "5", "--y", "1", dir.file("cut.bmp")});
    ASSERT_EQ(put.status, 0) << put.err;
    // No warning for a state saved in its own form.
    EXPECT_EQ(put.err, "");
    const testing::Bytes saved = ReadBytes(state);
    EXPECT_EQ(testing::GetU32(saved, 200), 2u);  // still zstd
    // The first 204 bytes of the file come back unchanged.
    EXPECT_TRUE(std::equal(built.file.begin(), built.file.begin() + 204, saved.begin()));
    // The unpacked data equals the built data with only the words changed, and those match the
    // in-process put.
    EXPECT_EQ(testing::DuckStationDataOf(saved), DataWith(edited));
    // No backup or temporary file is left beside the state.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"cut.bmp", "slot1.sav"}));

    // A get reads the new words back.
    ASSERT_EQ(hueloft({"img-get15", "--bmp", state, "--x", "5", "--y", "1", "--w", "3", "--h", "2", dir.file("back.bmp")}).status, 0);
    Image back;
    LoadImageFile(back, dir.file("back.bmp"));
    // A get of the same region gives back exactly the cut.
    EXPECT_TRUE(testing::SameImage(back, MakeImage(3, 2, LevelColour)));
}

TEST_F(SavestateBatchTest, SaveAsCopiesTheStateOrWritesTheFormTheNameAsksFor) {
    const testing::Bytes edited = editedWords();
    for (const char* name : {"copy.sav", "copy", "copy.bin", "copy.bmp"}) {
        ProgramRun put = hueloft({"img-put15", "--bmp", state, "--x", "5", "--y", "1", "--save-as", dir.file(name),
                                  dir.file("cut.bmp")});
        ASSERT_EQ(put.status, 0) << name << "\n" << put.err;
    }
    // After four puts with --save-as, the source state holds its original bytes.
    EXPECT_EQ(ReadBytes(state), built.file);
    EXPECT_EQ(testing::DuckStationDataOf(ReadBytes(dir.file("copy.sav"))), DataWith(edited));
    // The name without an extension is written as a state, just as .sav is.
    EXPECT_EQ(testing::DuckStationDataOf(ReadBytes(dir.file("copy"))), DataWith(edited));
    // The .bin holds the edited words with nothing around them.
    EXPECT_EQ(ReadBytes(dir.file("copy.bin")), edited);
    Workspace pair;
    LoadPicturePair(pair, PairAt(dir.file("copy.bmp")));
    // The pair is 1024 pixels wide and 512 high, one pixel per word.
    EXPECT_EQ(pair.mainPicture.width(), 1024);
    EXPECT_EQ(pair.statePicture.height(), 512);
}

// --fb-width or --dib beside a savestate are usage errors, whatever the command.
TEST_F(SavestateBatchTest, WidthAndStatePathBesideAStateAreUsageErrors) {
    // Covers get, put, render and convert.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"img-get8", "--bmp", state, "--fb-width", "1024", dir.file("o.bmp")},
             {"img-put8", "--bmp", state, "--dib", state + ".dib", dir.file("cut.bmp")},
             {"render", "--bmp", state, "--mode", "15", "--fb-width", "512", dir.file("o.bmp")},
             {"convert", "--bmp", state, "--dib", dir.file("x.dib"), dir.file("o.bin")},
         }) {
        ProgramRun run = hueloft(args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[3] << "\n" << run.err;
        // The message starts with the option's name.
        EXPECT_EQ(run.err.rfind("hueloft: --", 0), 0u) << run.err;
        // The message names the state's path.
        EXPECT_NE(run.err.find("not with the savestate " + state), std::string::npos) << run.err;
    }
    // Neither the state nor the folder changes.
    EXPECT_EQ(ReadBytes(state), built.file);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"cut.bmp", "slot1.sav"}));
}

// A state cut short fails with one line that names the state and the zstd error, and neither the
// state nor the --save-as target is written.
TEST_F(SavestateBatchTest, ADamagedStateFailsWithOneLineAndNothingIsWritten) {
    testing::Bytes cut = built.file;
    // The last 5000 bytes are removed.
    cut.resize(cut.size() - 5000);
    // The 32-bit value at offset 204 is lowered by the same 5000; the expected message shows the
    // failure is then reached inside the zstd data.
    testing::SetU32(cut, 204, testing::GetU32(cut, 204) - 5000);
    testing::WriteBytes(state, cut);
    ProgramRun run = hueloft({"img-put15", "--bmp", state, "--save-as", dir.file("out.sav"), dir.file("cut.bmp")});
    EXPECT_EQ(run.status, 1);
    // The path, then the kind of state, then the codec's reason.
    EXPECT_EQ(run.err, "hueloft: " + state + ": DuckStation state: its zstd data ends early (the file is cut short)\n");
    // The damaged state keeps its bytes, and out.sav does not exist.
    EXPECT_EQ(ReadBytes(state), cut);
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"cut.bmp", "slot1.sav"}));
}

}  // namespace
}  // namespace hueloft
