// The machine in a window on the desktop: the screen scaled with square pixels, the keyboard and the
// mouse of the desktop, the speaker on the sound card, real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/host.h"
#include "platform/video.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

class WindowHost final : public Host {
  public:
    WindowHost();
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Opens the window; false, with the reason on standard error, when there is no display. The sound
    // opens (when there is a device) once the first picture is up.
    bool Open();
    void Close();
    void OpenSoundOnce();

    void Poll() override;
    void WaitPoint(std::string_view label) override;
    void Delay(unsigned milliseconds) override;
    void FlightStep() override;
    std::uint32_t Milliseconds() override;
    void MouseRead() override;
    void MouseWarped(int x, int y) override;
    void SpeakerChanged(unsigned frequency) override;
    void VideoModeChanged() override;

  private:
    using Clock = std::chrono::steady_clock;

    struct PointerShown {
        bool visible = false;
        int x = 0, y = 0;
        bool operator==(const PointerShown&) const = default;
    };

    void PumpEvents();
    void HandleEvent(const SDL_Event& event);
    void HandleKeyDown(const SDL_Event& event);
    void HandleText(const char* utf8);
    void ToggleFullScreen();
    // Sleep until an event arrives or the time is up, then handle what came.
    void WaitForEvent(Clock::time_point until);
    bool ScreenChanged() const;
    void PresentIfDue(Clock::time_point now);
    void Present(Clock::time_point now);
    void ComposeFrame(std::uint32_t* pixels, int pitch);

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool sound = false;
    bool soundTried = false;

    Clock::time_point started;
    Clock::duration presentInterval;
    Clock::time_point nextPresent;     // no present before this
    Clock::time_point nextFlightFrame; // flights show one frame per 60th of a second
    Clock::time_point lastPump;
    int flightSteps = 0;

    RenderedScreen rendered;
    std::unique_ptr<VideoState> shown; // the video memory as last presented
    PointerShown shownPointer;
    bool mustPresent = true; // the window was uncovered, resized, or nothing has been shown yet

    std::uint16_t buttonsHeld = 0;
    std::uint16_t buttonsPressed = 0; // pressed since the game last read the mouse
    bool keyRepeating = false;        // the last key press was a repeat: so is its text
};
