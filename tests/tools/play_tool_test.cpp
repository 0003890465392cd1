// kovrel-replay --play: a recorded game replayed by the tool, its exit statuses and its clips.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/at.h"
#include "platform/video.h"
#include "support/recording_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

using Pixels = std::vector<std::uint32_t>;

class PlayTool : public ::testing::Test {
  protected:
    fs::path root;

    void SetUp() override {
        root = fs::temp_directory_path() / ("kovrel-play-tool-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the tool on the log with the given options; its output lands in out and err.
    int Play(const std::string& log, const std::string& options = "") {
        std::ofstream(root / "game.kovrec", std::ios::binary) << log;
        const std::string command = std::string("'") + KOVREL_GAME_DIR + "/kovrel-replay' --play '" +
                                    (root / "game.kovrec").string() + "' --dir '" + KOVREL_GAME_DIR + "' " +
                                    options + " > '" + (root / "stdout").string() + "' 2> '" +
                                    (root / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        out = FileText(root / "stdout");
        err = FileText(root / "stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;
};

// From the title, where the player stands a while, to the main menu: two half-second delays between.
const std::string TitleToMenu = std::string("await title\nshot title.png\nwait 1500\nkey x\n"
                                            "await menu:Menu principal\ndump menu.bin\n") +
                                QuitFromMainMenu;

RecordedRun RecordTitleToMenu(const fs::path& out) {
    ReplayOptions options;
    options.out = out;
    return RecordScript(TitleToMenu, options);
}

Recording Parsed(const std::string& log) {
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(log, recording, error)) << error;
    return recording;
}

std::uint32_t Packed(const Rgb& c) {
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

Pixels ReadPng(const fs::path& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    Pixels pixels;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back(Packed({rgb[i], rgb[i + 1], rgb[i + 2]}));
    return pixels;
}

struct DecodedGif {
    std::vector<Pixels> frames; // each the whole 640 x 480 canvas after that image
    std::vector<int> delays;    // centiseconds
    int width = 0, height = 0;
};

DecodedGif Decode(const fs::path& path) {
    DecodedGif decoded;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.string().c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return decoded;
    decoded.width = gif->SWidth;
    decoded.height = gif->SHeight;
    Pixels canvas(static_cast<std::size_t>(gif->SWidth * gif->SHeight), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
                At(canvas, (d.Top + y) * gif->SWidth + d.Left + x) = Packed({c.Red, c.Green, c.Blue});
            }
        decoded.frames.push_back(canvas);
        GraphicsControlBlock control;
        DGifSavedExtensionToGCB(gif, i, &control);
        decoded.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

// The rows of a 640-wide picture from top on.
Pixels Rows(const Pixels& picture, int top, int count) {
    return {picture.begin() + top * 640, picture.begin() + (top + count) * 640};
}

TEST_F(PlayTool, TheLogReplaysToItsEndAndSaysWhere) {
    const RecordedRun recorded = RecordTitleToMenu(root);
    EXPECT_EQ(Play(recorded.log, "--check"), 0) << err;
    EXPECT_NE(out.find("le rejeu a pris fin comme enregistré : indice"), std::string::npos) << out;
    EXPECT_EQ(err, "");
}

TEST_F(PlayTool, ExitStatusesTellARefusedLogACutOneAndADifference) {
    const RecordedRun recorded = RecordTitleToMenu(root);
    Recording elsewhere = Parsed(recorded.log);
    elsewhere.header.build = "0123456789abcdef";
    EXPECT_EQ(Play(RecordingText(elsewhere), "--check"), 5);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("kovrel-replay : refusé : this recording comes from another build"), std::string::npos)
        << err;
    EXPECT_EQ(Play(RecordingText(elsewhere), "--check --any-build"), 0) << err;

    EXPECT_EQ(Play(recorded.log.substr(0, recorded.log.size() - 12), "--check"), 3) << err;
    EXPECT_NE(out.find("s'interrompt après l'indice"), std::string::npos) << out;

    Recording changed = Parsed(recorded.log);
    for (RecordedEntry& entry : changed.entries)
        if (entry.kind == EntryKind::Character && entry.a == 27) entry.a = 'a'; // the main menu's Esc
    EXPECT_EQ(Play(RecordingText(changed), "--check"), 6);
    EXPECT_NE(out.find("première différence à l'indice"), std::string::npos) << out;

    EXPECT_EQ(Play("not a log\n"), 2);
    EXPECT_NE(err.find("line 1: not a Kovrel recording"), std::string::npos) << err;
    EXPECT_EQ(Play(recorded.log, "--fps 0 --gif x.gif"), 2);
}

// A clip that cannot be written, or that holds nothing, is a failure of its own.
TEST_F(PlayTool, AClipNotWrittenOrEmptyIsAFailure) {
    const RecordedRun recorded = RecordTitleToMenu(root);
    EXPECT_EQ(Play(recorded.log, "--gif /dev/full"), 7); // a disk that is full
    EXPECT_NE(out.find("le rejeu a pris fin comme enregistré"), std::string::npos) << out;
    EXPECT_EQ(err, "kovrel-replay: the clip could not be written whole\n");
    EXPECT_EQ(Play(recorded.log, "--gif '" + (root / "clip.gif").string() + "' --from nonesuch"), 7);
    EXPECT_EQ(err, "kovrel-replay: the clip is empty: no wait point's label begins with 'nonesuch'\n");
    EXPECT_EQ(Play(recorded.log, "--frames '" + (root / "frames").string() + "' --from nonesuch"), 7);
}

// Frames made again into the folder of earlier ones are that clip's alone, as in a new folder: the
// earlier frames, linked to one another, are neither written through nor left behind, and neither is a
// link someone left there.
TEST_F(PlayTool, FramesMadeAgainInTheSameFolderAreTheNewClipAlone) {
    const RecordedRun recorded = RecordTitleToMenu(root);
    const fs::path again = root / "again", fresh = root / "fresh";
    ASSERT_EQ(Play(recorded.log, "--frames '" + again.string() + "' --fps 20"), 0) << err;
    std::ofstream(root / "kept.txt") << "kept";
    fs::remove(again / "frame-000001.png");
    fs::create_symlink(root / "kept.txt", again / "frame-000001.png");
    EXPECT_EQ(Play(recorded.log, "--frames '" + again.string() + "' --fps 5"), 0) << err;
    ASSERT_EQ(Play(recorded.log, "--frames '" + fresh.string() + "' --fps 5"), 0) << err;
    const auto frames = [](const fs::path& folder) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            files.emplace_back(entry.path().filename().string(),
                               entry.is_symlink() ? "a link" : FileText(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    EXPECT_TRUE(frames(again) == frames(fresh));
    EXPECT_TRUE(FileText(root / "kept.txt") == "kept") << "written through the link";
}

// A person who stood at the title for twelve minutes: the GIF shows it that long (a GIF's delay
// holds at most 655.35 s, so the picture comes twice), the frames for ten seconds, which is said.
// Both take the usual mode the umask gives.
TEST_F(PlayTool, ALongStandingKeepsItsLengthInTheGifAndIsCutInTheFrames) {
    Recording recording = Parsed(RecordTitleToMenu(root).log);
    const auto key = std::find_if(recording.entries.begin(), recording.entries.end(),
                                  [](const RecordedEntry& e) { return e.kind == EntryKind::Character; });
    ASSERT_NE(key, recording.entries.end());
    key->standing = 720000;
    const std::string log = RecordingText(recording);
    const mode_t mask = ::umask(022);
    const int status = Play(log, "--gif '" + (root / "clip.gif").string() + "' --frames '" +
                                     (root / "frames").string() + "' --to menu --fps 1");
    ::umask(mask);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(
        err,
        "kovrel-replay: 1 picture lasting over 10 s lasts 10 s in the frames; the GIF keeps its length\n");
    const DecodedGif gif = Decode(root / "clip.gif");
    ASSERT_GE(gif.delays.size(), 2u);
    EXPECT_EQ(gif.delays[0], 65535);
    EXPECT_TRUE(gif.frames[1] == gif.frames[0]);
    int centiseconds = 0;
    for (const int delay : gif.delays) centiseconds += delay;
    const int slots = centiseconds / 100;
    EXPECT_GT(slots, 720);
    const int titleSlots = (gif.delays[0] + gif.delays[1]) / 100;
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "frames"), fs::directory_iterator{}),
              slots - titleSlots + 10);
    EXPECT_EQ(fs::status(root / "clip.gif").permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(root / "frames" / "frame-000001.png").permissions(), fs::perms(0644));
}

// The stretch from the title to the main menu at 20 frames a second: the title for as long as the
// player stood there, the two text screens of the start-up for half a second each, the menu lighting
// the entry under the pointer as it draws itself, and the menu it ends on for one frame.
TEST_F(PlayTool, TheGifOfAKnownStretchHasItsFramesAndItsLength) {
    const RecordedRun recorded = RecordTitleToMenu(root);
    const Recording recording = Parsed(recorded.log);
    const auto key = std::find_if(recording.entries.begin(), recording.entries.end(),
                                  [](const RecordedEntry& e) { return e.kind == EntryKind::Character; });
    ASSERT_NE(key, recording.entries.end());
    const int stood = static_cast<int>(key->standing);
    ASSERT_GE(stood, 1500);

    ASSERT_EQ(Play(recorded.log, "--gif '" + (root / "clip.gif").string() + "' --frames '" +
                                     (root / "frames").string() + "' --from title --to menu --fps 20"),
              0)
        << err;
    const DecodedGif gif = Decode(root / "clip.gif");
    ASSERT_EQ(gif.width, 640);
    ASSERT_EQ(gif.height, 480);
    // The title from 0 to the key, then [stood, stood + 500) and [stood + 500, stood + 1000): a slot
    // starts every 50 ms. While the menu draws itself it lights the entry under the pointer for 50 ms.
    const int titleSlots = (stood + 49) / 50;
    const int slots = titleSlots + 10 + 10 + 1 + 1;
    EXPECT_EQ(gif.delays, (std::vector<int>{titleSlots * 5, 50, 50, 5, 5}));

    // The PNG frames: one per slot, the title's the same picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "frames"), fs::directory_iterator{}), slots);

    // The first frame is the title as the shot saw it, centred; the last the main menu's dump.
    int width = 0, height = 0;
    const Pixels title = ReadPng(root / "title.png", width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 400);
    EXPECT_TRUE(Rows(gif.frames[0], 40, 400) == title);
    EXPECT_TRUE(Rows(gif.frames[0], 0, 40) == Pixels(640 * 40, 0));
    const Pixels firstPng = ReadPng(root / "frames" / "frame-000001.png", width, height);
    EXPECT_TRUE(firstPng == gif.frames[0]);

    const std::string dump = FileText(root / "menu.bin");
    ASSERT_EQ(dump.size(), 640u * 480u);
    Pixels menu;
    for (const char index : dump)
        menu.push_back(Packed(StandardPalette[static_cast<std::uint8_t>(index) & 15]));
    EXPECT_TRUE(gif.frames.back() == menu);
}

} // namespace

} // namespace kovrel
