#include "hosts/window/speaker_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kovrel {

namespace {

constexpr std::uint64_t Millisecond = 1'000'000;
constexpr int BufferSamples = 512;
constexpr std::uint64_t BufferTime = std::uint64_t{BufferSamples} * 1'000'000'000 / SpeakerSampleRate;

float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

// Buffers as the sound card asks for them, one every buffer's worth of time from t0.
std::vector<float> Play(SpeakerStream& stream, std::uint64_t t0, unsigned buffers) {
    std::vector<float> out;
    for (unsigned i = 1; i <= buffers; ++i) {
        std::vector<float> buffer(BufferSamples);
        FillSpeakerBuffer(stream, buffer, t0 + i * BufferTime);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
}

TEST(SpeakerAudio, SilenceIsZero) {
    SpeakerStream stream;
    const std::uint64_t t0 = 1000 * Millisecond;
    PushToneChange(stream.queue, {t0 + Millisecond, 0});
    for (float s : Play(stream, t0, 4)) ASSERT_EQ(s, 0.0f);
}

// Sound, Delay 2 ms, NoSound: shorter than a buffer, still heard, and it starts and ends without a click.
TEST(SpeakerAudio, ShortBeepInsideOneBufferIsHeard) {
    SpeakerStream stream;
    const std::uint64_t t0 = 1000 * Millisecond;
    Play(stream, t0 - BufferTime, 1);
    PushToneChange(stream.queue, {t0 + 3 * Millisecond, 880});
    PushToneChange(stream.queue, {t0 + 5 * Millisecond, 0});
    const std::vector<float> out = Play(stream, t0, 3);

    EXPECT_GT(Peak(out), 0.5f * SpeakerVolume);
    EXPECT_LE(Peak(out), 1.3f * SpeakerVolume);
    const auto first = std::find_if(out.begin(), out.end(), [](float s) { return s != 0; });
    const auto last = std::find_if(out.rbegin(), out.rend(), [](float s) { return s != 0; });
    ASSERT_NE(first, out.end());
    EXPECT_LT(std::fabs(*first), 0.05f * SpeakerVolume);
    EXPECT_LT(std::fabs(*last), 0.05f * SpeakerVolume);
    // Placed where it was made: about 3 ms into the first buffer, lasting the shortest tone, then gone.
    EXPECT_NEAR(static_cast<double>(first - out.begin()), 3.0 * SpeakerSampleRate / 1000, 10);
    EXPECT_NEAR(static_cast<double>(out.rend() - last),
                3.0 * SpeakerSampleRate / 1000 + SpeakerShortestTone + SpeakerFadeSamples, 10);
}

// Even a tone stopped the moment it starts (a tank's move) sounds for the shortest tone, then fades out.
TEST(SpeakerAudio, ToneStoppedAtOnceStillSounds) {
    ToneState tone;
    std::vector<float> out(10 + SpeakerShortestTone + 2 * SpeakerFadeSamples);
    const std::vector<PlacedChange> changes = {{10, 100}, {10, 0}};
    GenerateTone(tone, out, changes);
    EXPECT_GT(
        Peak(std::vector<float>(out.begin() + SpeakerShortestTone / 2, out.begin() + SpeakerShortestTone)),
        0.5f * SpeakerVolume);
    EXPECT_EQ(out.back(), 0.0f);
}

// A steady tone: the right pitch (the square, or its fundamental alone high up), full amplitude, bounded.
TEST(SpeakerAudio, SteadyToneHasItsPitchAndAmplitude) {
    for (unsigned frequency : {100u, 1000u, 4000u, 9000u}) {
        ToneState tone;
        std::vector<float> out(SpeakerSampleRate / 10);
        const std::vector<PlacedChange> changes = {{0, frequency}};
        GenerateTone(tone, out, changes);
        int crossings = 0;
        for (std::size_t i = 1000; i < out.size(); ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
        const double seconds = (static_cast<double>(out.size()) - 1000.0) / SpeakerSampleRate;
        EXPECT_NEAR(crossings / 2.0 / seconds, frequency, frequency * 0.03 + 15) << frequency;
        EXPECT_GT(Peak(out), 0.9f * SpeakerVolume) << frequency;
        EXPECT_LE(Peak(out), 1.3f * SpeakerVolume) << frequency;
    }
}

// Changes made between two buffers are all taken, in order; when the sound card has stalled and the
// queue overflowed, the last change still wins, so no tone is left sounding.
TEST(SpeakerAudio, QueuedChangesEndOnTheLastOne) {
    for (unsigned changes : {40u, 5000u}) {
        SpeakerStream stream;
        const std::uint64_t t0 = 1000 * Millisecond;
        Play(stream, t0 - BufferTime, 1);
        for (unsigned i = 0; i < changes; ++i)
            PushToneChange(stream.queue, {t0 + i * Millisecond / 200, i + 1 == changes ? 0u : 200u + i});
        const std::vector<float> out = Play(stream, t0 + changes * Millisecond / 200, 3);
        EXPECT_EQ(stream.tone.frequency, 0u) << changes;
        EXPECT_EQ(out.back(), 0.0f) << changes;
    }
}

} // namespace

} // namespace kovrel
