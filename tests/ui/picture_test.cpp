/*
 * Checks how a run-length coded picture file becomes 64,000 pixel indexes and a 768-byte palette,
 * and when a file must be turned down. The made-up files are built in memory, written to a
 * temporary folder and then read by name, either into a PcxPicture or straight into the global
 * Video. Since Video outlives a test, the fixture resets it and enters picture mode before each
 * one. The last test works without the fixture, on the game's own data files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/video.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"
#include "ui/picture.h"

namespace kovrel {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts decoded pixels, not coded bytes: the pair 200, 7 is two bytes in the file but eight
// pixels.
constexpr int Pixels = 64000;

// A header, the coded pixels, the marker and a palette whose entry i is (i, 255 - i, 4).
std::string PcxFile(const Bytes& coded, std::uint8_t marker = 12) {
    // The header is plain filler, so the tests that expect a picture also show that loading does
    // not depend on what these 128 bytes hold.
    std::string file(128, 'H');
    file.append(coded.begin(), coded.end());
    file += static_cast<char>(marker);
    for (int i = 0; i < 256; ++i) {
        file += static_cast<char>(i);
        file += static_cast<char>(255 - i);
        file += static_cast<char>(4);
    }
    return file;
}

// Literal pixels 1, 2, ... 192, 1, 2, ...: none of them starts a run.
Bytes LiteralPixels(int count) {
    // Values stay within 1..192 because a byte from 193 up would be read as a run length and
    // swallow the byte after it.
    Bytes coded(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        coded[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 + i % 192);
    return coded;
}

class Picture : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetEverything();
        SetPictureMode();
    }
    TempFolder folder{"picture"};
};

TEST_F(Picture, LiteralFileShowsUnchangedWithPaletteDividedByFour) {
    const Bytes coded = LiteralPixels(Pixels);
    folder.Write("data.1", PcxFile(coded));
    ShowPicture("data.1");
    EXPECT_TRUE(std::equal(coded.begin(), coded.end(), Video.picture.begin()));
    const Rgb first = Video.picturePalette[0], last = Video.picturePalette[255],
              mid = Video.picturePalette[3];
    // Six bits remain of each colour part: 255 >> 2 is 63 and 4 >> 2 is 1.
    EXPECT_EQ((std::array{first.r, first.g, first.b}), (std::array<std::uint8_t, 3>{0, 63, 1}));
    EXPECT_EQ((std::array{last.r, last.g, last.b}), (std::array<std::uint8_t, 3>{63, 0, 1}));
    EXPECT_EQ(mid.r, 0); // 3 >> 2
    EXPECT_EQ(Video.mode, VideoMode::Picture);
}

TEST_F(Picture, RunsLiteralsAndAnyMarker) {
    struct Case {
        const char* name;
        Bytes start;
        Bytes expected; // the first pixels; literal filler follows
        std::uint8_t marker;
    };
    // A run byte holds 192 plus its length, so 200 gives 8, 193 gives 1 and 255 gives 63. A pixel
    // above 192 can therefore be coded only as a run.
    const Case cases[] = {
        {"pair 200, 7 is eight 7s", {200, 7}, {7, 7, 7, 7, 7, 7, 7, 7}, 12},
        {"pair 193, 7 is one 7", {193, 7}, {7}, 12},
        {"192 alone is a pixel", {192}, {192}, 12},
        {"255 is the longest run", {255, 0}, Bytes(63, 0), 12},
        {"marker other than 12", {193, 9}, {9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes coded = c.start;
        // Sized by the decoded start, not the coded one, so that the total is exactly 64,000
        // pixels and the marker comes right after the last of them.
        const Bytes filler = LiteralPixels(Pixels - static_cast<int>(c.expected.size()));
        coded.insert(coded.end(), filler.begin(), filler.end());
        folder.Write("pic", PcxFile(coded, c.marker));
        PcxPicture picture;
        LoadPicture("pic", picture);
        ASSERT_TRUE(picture.pixels);
        EXPECT_EQ(picture.fileName, "pic");
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), picture.pixels->begin()));
        EXPECT_EQ(picture.pixels->at(c.expected.size()), 1); // the filler starts right after
        EXPECT_EQ(picture.pixels->back(), filler.back());
        EXPECT_EQ(picture.palette[1], 63); // the palette is where it should be
    }
}

TEST_F(Picture, RunPastTheLastPixelIsCut) {
    // 63,999 literals, then a run of 8: one pixel fits, and the next byte is the marker.
    Bytes coded = LiteralPixels(Pixels - 1);
    coded.push_back(200);
    coded.push_back(77);
    folder.Write("pic", PcxFile(coded, 5));
    PcxPicture picture;
    LoadPicture("pic", picture);
    ASSERT_TRUE(picture.pixels);
    EXPECT_EQ(picture.pixels->back(), 77);
    // Both ends of the palette are checked, since reading it from one byte too early or too late
    // would shift these values.
    EXPECT_EQ(picture.palette[0], 0);
    EXPECT_EQ(picture.palette[1], 63);
    EXPECT_EQ(picture.palette[767], 1);
}

TEST_F(Picture, FileExistsForAnyExistingFile) {
    folder.Write("empty", "");
    EXPECT_TRUE(FileExists("empty"));
    EXPECT_FALSE(FileExists("data.9"));
}

TEST_F(Picture, MissingOrShortFileShowsNothing) {
    const std::string whole = PcxFile(LiteralPixels(Pixels));
    struct Case {
        const char* name;
        std::size_t length;
    };
    // A whole file is 128 + 64,000 + 1 + 768 = 64,897 bytes. Each length here ends it inside or
    // just after a different part, and the last lacks a single byte.
    const Case cases[] = {
        {"empty", 0},
        {"header only", 128},
        {"half the pixels", 128 + Pixels / 2},
        {"no marker", 128 + Pixels},
        {"palette cut short", whole.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPictureMode();
        // Copies taken before the load, so that a partly decoded picture or palette reaching the
        // screen would show up as a difference.
        const auto blank = Video.picture;
        const auto palette = Video.picturePalette;
        folder.Write("data.2", whole.substr(0, c.length));
        PcxPicture picture;
        LoadPicture("data.2", picture);
        EXPECT_FALSE(picture.pixels);
        ShowPicture("data.2");
        EXPECT_EQ(Video.picture, blank);
        EXPECT_TRUE(std::equal(palette.begin(), palette.end(), Video.picturePalette.begin(),
                               [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }));
    }
    PcxPicture missing;
    LoadPicture("data.7", missing);
    EXPECT_FALSE(missing.pixels);
    EXPECT_TRUE(missing.fileName.empty());
}

TEST(ShippedPictures, EachLoadsWhole) {
    ResetEverything();
    SetDosCurrentDirectory(KOVREL_SOURCE_DIR "/data");
    for (const char* name : {"data.1", "data.2", "data.3"}) {
        SCOPED_TRACE(name);
        PcxPicture picture;
        LoadPicture(name, picture);
        ASSERT_TRUE(picture.pixels);
        // Not one flat colour, and a palette of its own.
        EXPECT_FALSE(std::all_of(picture.pixels->begin(), picture.pixels->end(),
                                 [&](std::uint8_t p) { return p == picture.pixels->front(); }));
        EXPECT_FALSE(
            std::all_of(picture.palette.begin(), picture.palette.end(), [](auto c) { return c == 0; }));
    }
    // The directory is process-wide state, so it is cleared for tests that run later.
    SetDosCurrentDirectory({});
}

} // namespace

} // namespace kovrel
