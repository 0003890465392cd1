// The state hash keeps what it saw at the wait points before: whatever the game drew, changed or was
// given since, a wait point's hash is the one the whole state digests to.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/state_json.h"
#include "hosts/record/recording.h"
#include "platform/graph.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"
#include "records/records.h"

namespace kovrel {

namespace {

constexpr std::string_view Label = "input:Nom";

// The hash as a log's entries define it: the video memory of the mode and its palette, then the
// records' text, each digested whole.
std::uint32_t WholeStateHash(std::string_view label) {
    std::uint64_t h = Digest(&Video.mode, sizeof Video.mode);
    if (Video.mode == VideoMode::Graphics) {
        h = Digest(Video.graphics.data(), Video.graphics.size(), h);
        h = Digest(Video.graphicsPalette.data(), sizeof Video.graphicsPalette, h);
    } else {
        h = Digest(Video.text.data(), sizeof Video.text, h);
    }
    const std::string records = StateJson(label);
    h = Digest(records.data(), records.size(), h);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

class StateHashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetAllRecords();
        ResetVideo();
        InitGraph("");
        SetFillStyle(SolidFill, Blue);
        Bar(100, 80, 540, 400);
        SetRecordsDigest(StateJsonDigest);
    }
    void TearDown() override {
        SetRecordsDigest({});
        CloseGraph();
    }
};

// The caret of an input box: one line drawn black, then white, and so on.
void Caret(int colour) {
    SetColor(colour);
    Line(200, 240, 260, 240);
}

// Each change comes after wait points that saw the screen as it was, with no input in between.
TEST_F(StateHashTest, EveryChangeSinceTheLastWaitPointIsInTheHash) {
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"the caret's line", [] { Caret(White); }},
        {"a bar over rows already digested", [] { Bar(0, 10, 639, 470); }},
        {"the last pixel", [] { PutPixel(639, 479, Red); }},
        {"a palette entry alone", [] { SetRGBPalette(Blue, 10, 20, 30); }},
        {"a record alone", [] { Players[1].credits = 1234; }},
        {"a text of the records alone", [] { Players[0].name = "Zo\x82"; }},
        {"the text screen and back",
         [] {
             RestoreCrtMode();
             EXPECT_EQ(StateHash(Label), WholeStateHash(Label));
             SetGraphMode(VgaHiMode);
             SetFillStyle(SolidFill, Blue);
             Bar(100, 80, 540, 401);
         }},
        // The graphics library marks every row it draws on; what does not go through it is still seen
        // once input came, as after any pass but the clock's.
        {"a pixel written behind the library's back, then input",
         [] {
             At(Video.graphics, 5 * 640 + 5) = 14;
             MouseDriverMotion(33, 44);
         }},
    };
    for (const auto& [name, change] : changes) {
        SetUp();
        Caret(Black);
        StateHash(Label);
        const std::uint32_t before = StateHash(Label);
        change();
        const std::uint32_t after = StateHash(Label);
        EXPECT_NE(after, before) << name;
        EXPECT_EQ(after, WholeStateHash(Label)) << name;
        TearDown();
    }
}

// A caret blinks between two screens: the ones seen before come back with their own hashes.
TEST_F(StateHashTest, AScreenSeenBeforeHashesAsItDid) {
    std::uint32_t hashes[2] = {};
    for (int blink = 0; blink < 6; ++blink) {
        Caret(blink % 2 == 0 ? Black : White);
        const std::uint32_t hash = StateHash(Label);
        EXPECT_EQ(hash, WholeStateHash(Label)) << blink;
        if (blink < 2)
            hashes[blink] = hash;
        else
            EXPECT_EQ(hash, hashes[blink % 2]) << blink;
    }
    EXPECT_NE(hashes[0], hashes[1]);
    EXPECT_NE(StateHash("input:Autre"), hashes[1]);
}

} // namespace

} // namespace kovrel
