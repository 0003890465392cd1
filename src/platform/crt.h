// The text screen, the speaker and the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovrel {

// Text screen (80 x 25). Texts are code page 437; each finished line is echoed, in UTF-8, as
// SetTextEcho says: to standard output (the default), kept for TakeKeptText, or nowhere.
void ClrScr();
void TextColor(int colour);
void Write(std::string_view cp437);
void WriteLn(std::string_view cp437 = {});
enum class TextEcho { Out, Kept, Off };
void SetTextEcho(TextEcho echo);
std::string TakeKeptText(); // the lines kept since the last call

// Speaker: a steady square wave until NoSound.
void Sound(unsigned frequency);
void NoSound();
unsigned SpeakerFrequency(); // 0 while silent

// How every host sounds it: a tone sounds at least SpeakerShortestToneMs, as the speaker's cone takes a
// while to stop (a Sound at once followed by NoSound, a tank's move, still buzzes); tones fade in and
// out over SpeakerFadeMs so that they do not click; a moderate volume (full scale is 1).
constexpr unsigned SpeakerShortestToneMs = 12;
constexpr unsigned SpeakerFadeMs = 1;
constexpr float SpeakerVolume = 0.2f;

// Clock.
void Delay(unsigned milliseconds);
std::uint32_t Milliseconds();
// The screen the game waits at changes by itself once the clock reads this (the caret's next blink):
// a host that sleeps at wait points until input comes wakes by then. The game says it on each pass
// that needs it; each wait point takes it.
void ScreenChangesAt(std::uint32_t milliseconds);
std::optional<std::uint32_t> TakeScreenChangeMoment();

void ResetCrt();

} // namespace kovrel
