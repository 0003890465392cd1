#include "hosts/window/speaker_audio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace kovrel {

namespace {

constexpr unsigned HighestAudible = 20000;
constexpr float FadeStep = 1.0f / SpeakerFadeSamples;

// The correction that rounds off a jump of the wave at phase 0 so that it does not alias.
double EdgeCorrection(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// A band-limited square wave, 1 in the first half of the period, -1 in the second.
double SquareWave(double phase, double dt) {
    // Above a sixth of the sample rate only the fundamental lies below half the sample rate.
    if (dt > 1.0 / 6) return 4 / std::numbers::pi * std::sin(2 * std::numbers::pi * phase);
    double value = phase < 0.5 ? 1 : -1;
    value += EdgeCorrection(phase, dt);
    value -= EdgeCorrection(std::fmod(phase + 0.5, 1.0), dt);
    return value;
}

void SetFrequency(ToneState& tone, unsigned frequency) {
    if (frequency > HighestAudible) frequency = 0;
    if (frequency != 0 && (tone.frequency == 0 || tone.gain == 0)) tone.held = SpeakerShortestTone;
    tone.frequency = frequency;
    if (frequency != 0) tone.sounding = frequency;
}

float NextSample(ToneState& tone) {
    if (tone.frequency != 0 || tone.held > 0) {
        tone.gain = std::min(1.0f, tone.gain + FadeStep);
        if (tone.held > 0) --tone.held;
    } else {
        tone.gain = std::max(0.0f, tone.gain - FadeStep);
    }
    if (tone.gain == 0) {
        tone.phase = 0; // the next tone starts at the beginning of its period
        return 0;
    }
    const double dt = static_cast<double>(tone.sounding) / SpeakerSampleRate;
    const double sample = SquareWave(tone.phase, dt);
    tone.phase += dt;
    if (tone.phase >= 1) tone.phase -= 1;
    return static_cast<float>(sample) * tone.gain * SpeakerVolume;
}

const ToneChange* FrontToneChange(ToneQueue& queue) {
    const std::uint32_t head = queue.head.load(std::memory_order_relaxed);
    if (head == queue.tail.load(std::memory_order_acquire)) return nullptr;
    return &queue.changes[head % queue.changes.size()];
}

void PopToneChange(ToneQueue& queue) {
    queue.head.store(queue.head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

} // namespace

void PushToneChange(ToneQueue& queue, ToneChange change) {
    queue.latestFrequency.store(change.frequency, std::memory_order_relaxed);
    const std::uint32_t tail = queue.tail.load(std::memory_order_relaxed);
    if (tail - queue.head.load(std::memory_order_acquire) == queue.changes.size()) {
        queue.overflowed.store(true, std::memory_order_release);
        return;
    }
    queue.changes[tail % queue.changes.size()] = change;
    queue.tail.store(tail + 1, std::memory_order_release);
}

void GenerateTone(ToneState& tone, std::span<float> out, std::span<const PlacedChange> changes) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (; next < changes.size() && changes[next].offset <= static_cast<int>(i); ++next)
            SetFrequency(tone, changes[next].frequency);
        out[i] = NextSample(tone);
    }
    for (; next < changes.size(); ++next) SetFrequency(tone, changes[next].frequency);
}

void FillSpeakerBuffer(SpeakerStream& stream, std::span<float> out, std::uint64_t now) {
    const auto samples = static_cast<std::uint64_t>(out.size());
    const std::uint64_t bufferTime = samples * 1'000'000'000 / SpeakerSampleRate;
    std::uint64_t start = stream.coveredUntil != 0 ? stream.coveredUntil : now - std::min(now, bufferTime);
    start = std::min(start, now);
    const std::uint64_t covered = std::max<std::uint64_t>(now - start, 1);

    std::array<PlacedChange, 256> placed;
    std::size_t count = 0;
    if (stream.queue.overflowed.exchange(false, std::memory_order_acquire)) {
        while (FrontToneChange(stream.queue) != nullptr) PopToneChange(stream.queue);
        placed[count++] = {0, stream.queue.latestFrequency.load(std::memory_order_relaxed)};
    }
    for (const ToneChange* change = FrontToneChange(stream.queue);
         change != nullptr && change->time < now && count < placed.size();
         change = FrontToneChange(stream.queue)) {
        const std::uint64_t into = std::max(change->time, start) - start;
        placed[count++] = {static_cast<int>(into * samples / covered), change->frequency};
        PopToneChange(stream.queue);
    }
    GenerateTone(stream.tone, out, std::span(placed.data(), count));
    stream.coveredUntil = now;
}

namespace {

SpeakerStream speaker;
SDL_AudioDeviceID speakerDevice = 0;

std::uint64_t NowNanoseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

void FillFromDevice(void*, Uint8* bytes, int length) {
    FillSpeakerBuffer(
        speaker, std::span(reinterpret_cast<float*>(bytes), static_cast<std::size_t>(length) / sizeof(float)),
        NowNanoseconds());
}

// ALSA writes its complaints straight to standard error while SDL looks for a device ("cannot find
// card" on a machine without sound, eight lines). Having no sound is a normal case here, the game goes on
// silent, so those lines are dropped; what SDL and the game report is not touched.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    // The same library SDL loads; left open so that the handler stays.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(IgnoreAlsaMessage);
}

} // namespace

// Whether the machine has anything to play a sound on: a sound card, or the player's sound server.
// Without one SDL would load and start each of its audio drivers for nothing, a tenth of a second and
// a megabyte, before the game goes on silent.
bool SoundPossible() {
    if (SDL_getenv("SDL_AUDIODRIVER") != nullptr || SDL_getenv("PULSE_SERVER") != nullptr) return true;
    std::error_code ec;
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) {
        const std::filesystem::path folder = runtime;
        if (std::filesystem::exists(folder / "pulse" / "native", ec) ||
            std::filesystem::exists(folder / "pipewire-0", ec))
            return true;
    }
    return std::filesystem::exists("/dev/snd", ec) || std::filesystem::exists("/dev/dsp", ec);
}

bool OpenSpeakerAudio() {
    if (!SoundPossible()) return false;
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = SpeakerSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = FillFromDevice;
    SDL_AudioSpec obtained{};
    speakerDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (speakerDevice == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(speakerDevice, 0);
    return true;
}

void CloseSpeakerAudio() {
    if (speakerDevice == 0) return;
    SDL_CloseAudioDevice(speakerDevice);
    speakerDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SpeakerAudioTone(unsigned frequency) {
    if (speakerDevice != 0) PushToneChange(speaker.queue, {NowNanoseconds(), frequency});
}

} // namespace kovrel
