// The recorder and the player: a scripted game recorded as a log replays exactly, and the checks
// catch a log that was changed, comes from elsewhere, or was cut short.
#include <gtest/gtest.h>

#include <string>

#include "support/recording_runner.h"

namespace {

// A short game touching every kind of input: keys at the title and in menus, a name typed with an
// accent while the input box's caret blinks, shells in flight, the in-game options, the mouse over
// the battlefield, and the quit from the main menu.
const std::string Game =
    std::string("await title\nwait 1500\nkey x\n"
                "await menu:Menu principal\nkey Down\nkey Down\nkey Enter\n"
                "await list:\nkey Enter\n"
                "await input:\nkeys Zoé\nwait 800\nkey Enter\nawait message:Contrôle\nkey Enter\n"
                "await menu:Menu principal\nkey Up\nkey Up\nkey Enter\n"
                "await message:Emplacement\nkey Enter\n"
                "await turn:\nkey Up\nkey Up\nkey Enter\n"
                "await turn:\nmouse 200 300\nwait 300\nkey Esc\n"
                "await menu:Options\nkey Enter\n"
                "await turn:\nkey Left\nkey Enter\n"
                "await turn:\nkey Esc\nawait menu:Options\n"
                "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n"
                "await key:statistics\nkey Space\n") +
    QuitFromMainMenu;

TEST(Recording, AScriptedGameReplaysExactlyToItsEnd) {
    ReplayOptions options;
    options.seed = 7;
    const RecordedRun recorded = RecordScript(Game, options);
    ASSERT_EQ(recorded.status, 0) << recorded.log;
    const PlayedRun played = PlayLogText(recorded.log);
    EXPECT_EQ(played.report.end, PlaybackEnd::AsRecorded) << played.summary;
    EXPECT_EQ(played.finalState, recorded.finalState);
    std::printf("%s\n%zu bytes\n", played.summary.c_str(), recorded.log.size());
}

} // namespace
