// The PC speaker on the sound card: a square wave at the frequency of the last Sound, silent after
// NoSound. The game changes the tone from its own thread; the sound card asks for samples from another.
// Every change is queued with the time it was made and placed at its moment inside the buffer that
// covers it, so a beep of a few milliseconds is heard even though a buffer lasts longer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "platform/crt.h"

namespace kovrel {

constexpr int SpeakerSampleRate = 44100;
constexpr int SpeakerFadeSamples = SpeakerSampleRate * SpeakerFadeMs / 1000;
constexpr int SpeakerShortestTone = SpeakerSampleRate * SpeakerShortestToneMs / 1000;

struct ToneChange {
    std::uint64_t time; // nanoseconds of the steady clock
    unsigned frequency; // 0: silence
};

// Single producer (the game), single consumer (the sound card's thread), no locks.
struct ToneQueue {
    std::array<ToneChange, 1024> changes{};
    std::atomic<std::uint32_t> head{0}; // next to read; written by the consumer
    std::atomic<std::uint32_t> tail{0}; // next to write; written by the producer
    std::atomic<unsigned> latestFrequency{0};
    std::atomic<bool> overflowed{false}; // changes were lost: the consumer takes latestFrequency
};

void PushToneChange(ToneQueue& queue, ToneChange change);

// The wave being played.
struct ToneState {
    double phase = 0;       // position in the current period, 0 to 1
    unsigned frequency = 0; // what the speaker is asked to play; 0 = silent
    unsigned sounding = 0;  // the frequency of the wave, kept while it fades out
    float gain = 0;         // the fade envelope, 0 to 1
    int held = 0;           // samples a started tone still sounds whatever NoSound says
};

struct PlacedChange {
    int offset; // the sample of the buffer where it takes effect
    unsigned frequency;
};

// Fill out from the tone's state, applying the changes (in order of offset) where they fall.
void GenerateTone(ToneState& tone, std::span<float> out, std::span<const PlacedChange> changes);

// What the sound card's thread keeps between two buffers.
struct SpeakerStream {
    ToneQueue queue;
    ToneState tone;
    std::uint64_t coveredUntil = 0; // the end of the time the last buffer covered; 0 before the first
};

// Fill one buffer at time now: it covers the time since the previous buffer, and the changes made in
// that time are spread over it in proportion (one buffer of latency).
void FillSpeakerBuffer(SpeakerStream& stream, std::span<float> out, std::uint64_t now);

// The sound card, through ALSA's device "default" (or the one KOVREL_SOUND_DEVICE names). Without one
// the speaker is silent and the game goes on: a machine with no sound card and no sound server is not
// asked for one (unless KOVREL_SOUND_DEVICE is set). The device is opened by the speaker's own thread,
// started by the first tone, so that neither the start nor a game whose sound stays off waits for it or
// loads ALSA; the first tone sounds once the device is open.
bool OpenSpeakerAudio(); // false when no sound device is likely
void CloseSpeakerAudio();
void SpeakerAudioTone(unsigned frequency);

} // namespace kovrel
