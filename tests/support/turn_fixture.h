// Two people on flat ground for the tests of a single turn: player 1 (slot 0) plays against player 2
// (slot 1), in the last round.
#pragma once

#include <functional>
#include <string>

#include "support/dialog_harness.h"

namespace kovrel {

constexpr int TurnGround = 400;             // the flat ground's row
constexpr int TurnRestRow = TurnGround - 6; // a tank's top row when it stands on that ground

// The weapon table filled and every slot reset to a person named "Joueur N" (in colour 8 + N when
// coloured); two players, player 1 to play, one round left.
void SetUpTwoPeople(bool coloured);

// The ground flat at TurnGround; player 1's tank at column first and player 2's at column second, both
// with their top row at y.
void FaceOff(int first, int second, int y = TurnRestRow);

// The person's turn on a cleared screen, the two people coloured and standing on the ground at the
// given columns; setup adjusts the records before the turn starts.
DialogRun RunHumanTurn(const std::string& script, int first, int second, const std::function<void()>& setup);

// One turn of the main loop with the sound off, player 1 at column 100 against player 2 at column
// 300, on a generated field made flat, the tanks high up for the turn to set them on the ground;
// setup adjusts the records before the turn starts.
DialogRun RunPlayTurn(
    const std::string& script, const std::function<void()>& setup = [] {});

} // namespace kovrel
