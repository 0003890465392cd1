/*
 * Prepares the global records for one turn and plays it inside RunDialog with the given script.
 * Both runners set up the people first, then the ground and tanks, then call the caller's setup
 * and start the turn. RunHumanTurn calls HumanTurn directly, while RunPlayTurn goes through
 * PlayTurn.
 */
#include "support/turn_fixture.h"

#include "battlefield/scene.h"
#include "game/main_loop.h"
#include "platform/graph.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"
#include "turns/human_turn.h"

namespace kovrel {

void SetUpTwoPeople(bool coloured) {
    FillWeaponTable();
    for (int i = 0; i < MaxPlayers; ++i) {
        ResetPlayer(i);
        Players[i].name = "Joueur " + std::to_string(i + 1);
        if (coloured) Players[i].colour = static_cast<std::int16_t>(9 + i);
        Players[i].human = 1;
    }
    // An index, not a count: slots 0 and 1 play, though every slot was reset above.
    Options.lastPlayer = 1;
    Match.currentPlayer = 0;
    Match.roundsLeft = 1; // at 0 the turn would take the game for ended
}

void FaceOff(int first, int second, int y) {
    FlatGround(TurnGround);
    PlaceTank(0, first, y);
    PlaceTank(1, second, y);
}

DialogRun RunHumanTurn(const std::string& script, int first, int second, const std::function<void()>& setup) {
    return RunDialog(script, [&] {
        ClearViewPort();
        SetUpTwoPeople(true);
        FaceOff(first, second);
        // Comes after the defaults so that they do not overwrite its changes.
        setup();
        HumanTurn();
    });
}

DialogRun RunPlayTurn(const std::string& script, const std::function<void()>& setup) {
    return RunDialog(script, [&] {
        SetUpTwoPeople(false);
        Options.soundOn = 0;
        GenerateTerrain();
        FaceOff(100, 300, 100); // set on the ground by the turn
        setup();
        PlayTurn();
    });
}

} // namespace kovrel
