// The host the machine runs on: the window, or the scripted host of the replay tool and the tests.
// The game sees only these calls; it never knows which host it runs on.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace kovrel {

class Host {
  public:
    virtual ~Host() = default;
    // Take the input that has arrived; never blocks.
    virtual void Poll() = 0;
    // The game stands in a loop waiting for the player; label names the place (see the replay tool).
    virtual void WaitPoint(std::string_view label) = 0;
    // Pass the given time (a real pause in the window, the virtual clock in a script).
    virtual void Delay(unsigned milliseconds) = 0;
    // One step of a flight: the host shows a frame every so many steps.
    virtual void FlightStep() = 0;
    virtual std::uint32_t Milliseconds() = 0;
    // The keyboard buffer is empty and the game asks for a key: a script may hand over the next one.
    virtual void KeyWanted() {}
    // The game is about to poll the keyboard in a loop that has no wait point (the computer's turn):
    // a script may hand over its next key there, as a person may press one at any moment.
    virtual void PollPoint() {}
    // The game is about to read the mouse buttons and position.
    virtual void MouseRead() {}
    // The driver moved the pointer (function 4).
    virtual void MouseWarped(int /*x*/, int /*y*/) {}
    virtual void SpeakerChanged(unsigned /*frequency*/) {}
    virtual void VideoModeChanged() {}
    // Whose input the game reads from now on (OpenerSeat, or a player's number from 1): a host that
    // shares the game between machines lets that seat's machine speak. Not a counted call: the seat
    // holds from the call after the last one made.
    virtual void InputSeat(int /*seat*/) {}
};

// The seat of the screens that belong to nobody's turn: the title, the menus, the computer's turns.
constexpr int OpenerSeat = 0;

void SetHost(Host* host); // nullptr: a host that does nothing, with a clock that never moves
Host& CurrentHost();

// Runs program on host and puts the previous host back, also when the program throws; the program's
// end (ProgramExit) becomes the status returned.
int RunOnHost(Host& host, const std::function<int()>& program);

// Shortcuts the game calls.
inline void WaitPoint(std::string_view label) {
    CurrentHost().WaitPoint(label);
}
inline void FlightStep() {
    CurrentHost().FlightStep();
}
inline void PollPoint() {
    CurrentHost().PollPoint();
}
inline void InputSeat(int seat) {
    CurrentHost().InputSeat(seat);
}

// Steps of a flight shown per displayed frame: a power-20, 45-degree shell (about 2,830 steps)
// lasts about 1.5 s at 60 frames per second.
constexpr int FlightStepsPerFrame = 32;

} // namespace kovrel
