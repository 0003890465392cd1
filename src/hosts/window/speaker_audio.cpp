#include "hosts/window/speaker_audio.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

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

// libasound, loaded when a sound device is likely: a machine without sound never maps it.
struct Alsa {
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_get_params) getParams = nullptr;
    decltype(&snd_pcm_wait) wait = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
};

template <class Function> bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// ALSA writes its complaints straight to standard error ("cannot find card", "unknown PCM"). Having no
// sound is a normal case here, the game goes on silent, so those lines are dropped.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Loaded once and kept: the library's configuration and plugins stay as the first open left them.
const Alsa* LoadAlsa() {
    static Alsa alsa;
    static const bool loaded = [] {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        const bool found =
            Find(library, "snd_pcm_open", alsa.open) && Find(library, "snd_pcm_set_params", alsa.setParams) &&
            Find(library, "snd_pcm_get_params", alsa.getParams) && Find(library, "snd_pcm_wait", alsa.wait) &&
            Find(library, "snd_pcm_writei", alsa.writei) && Find(library, "snd_pcm_recover", alsa.recover) &&
            Find(library, "snd_pcm_drop", alsa.drop) && Find(library, "snd_pcm_close", alsa.close) &&
            Find(library, "snd_lib_error_set_handler", alsa.setErrorHandler);
        if (found) alsa.setErrorHandler(IgnoreAlsaMessage);
        return found;
    }();
    return loaded ? &alsa : nullptr;
}

// About the latency a sound card's callback of 512 samples gives, two of them queued.
constexpr unsigned LatencyMicroseconds = 2 * 512 * 1'000'000 / SpeakerSampleRate;
// How long a wait for room in the device's buffer lasts before the thread looks whether it must stop.
constexpr int WaitMilliseconds = 100;

struct Device {
    bool possible = false;         // a device is likely (the game's thread alone reads and writes it)
    bool started = false;          // the speaker's thread was started (the same)
    std::atomic<bool> lost{false}; // the speaker's thread found no device, or lost it, and ended
    const Alsa* alsa = nullptr;
    snd_pcm_t* pcm = nullptr;
    bool floats = true;             // SND_PCM_FORMAT_FLOAT, else SND_PCM_FORMAT_S16
    std::size_t period = 0;         // samples in each write
    int periods = 0;                // periods in the device's buffer
    std::atomic<unsigned> wakes{0}; // bumped for each tone change and to stop: the idle thread waits on it
    std::atomic<bool> stop{false};
    std::thread thread;
    // A program that ends without closing the speaker would otherwise end in std::terminate, its thread
    // still joinable.
    ~Device() { CloseSpeakerAudio(); }
};

SpeakerStream speaker;
Device device;

std::uint64_t NowNanoseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// Writes the whole buffer, recovering from underruns; false when the device is lost or the thread must stop.
bool WriteAll(const void* samples, std::size_t count) {
    const Alsa& alsa = *device.alsa;
    const auto* bytes = static_cast<const unsigned char*>(samples);
    const std::size_t size = device.floats ? sizeof(float) : sizeof(std::int16_t);
    std::size_t written = 0;
    while (written < count) {
        if (device.stop.load()) return false;
        const int ready = alsa.wait(device.pcm, WaitMilliseconds);
        if (ready == 0) continue;
        if (ready < 0) {
            if (alsa.recover(device.pcm, ready, 1) < 0) return false;
            continue;
        }
        const snd_pcm_sframes_t done = alsa.writei(device.pcm, bytes + written * size, count - written);
        if (done == -EAGAIN) continue;
        if (done < 0) {
            if (alsa.recover(device.pcm, static_cast<int>(done), 1) < 0) return false;
            continue;
        }
        written += static_cast<std::size_t>(done);
    }
    return true;
}

// Whether the speaker has nothing left to say: silent, no tone held, no change waiting.
bool Quiet(std::span<const float> buffer) {
    return speaker.tone.frequency == 0 && speaker.tone.held == 0 && speaker.tone.gain == 0 &&
           FrontToneChange(speaker.queue) == nullptr &&
           std::all_of(buffer.begin(), buffer.end(), [](float sample) { return sample == 0; });
}

// The sound card's thread: one period at a time while the speaker sounds. After a device buffer's worth
// of silence it sleeps until the next tone change and lets the device run dry; the write after it finds
// the underrun and recovers.
void Play() {
    std::vector<float> floats(device.period);
    std::vector<std::int16_t> shorts(device.floats ? 0 : device.period);
    int quietPeriods = 0;
    while (!device.stop.load()) {
        const unsigned wakes = device.wakes.load();
        FillSpeakerBuffer(speaker, floats, NowNanoseconds());
        if (!device.floats)
            std::transform(floats.begin(), floats.end(), shorts.begin(), [](float sample) {
                return static_cast<std::int16_t>(std::lround(sample * 32767));
            });
        if (!WriteAll(device.floats ? static_cast<const void*>(floats.data()) : shorts.data(), device.period))
            return;
        quietPeriods = Quiet(floats) ? quietPeriods + 1 : 0;
        if (quietPeriods < device.periods) continue;
        device.wakes.wait(wakes);
        quietPeriods = 0;
        speaker.coveredUntil = 0; // the next buffer covers only the time just before it
    }
}

bool Configure(const Alsa& alsa, snd_pcm_t* pcm) {
    for (const snd_pcm_format_t format : {SND_PCM_FORMAT_FLOAT, SND_PCM_FORMAT_S16}) {
        if (alsa.setParams(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SpeakerSampleRate, 1,
                           LatencyMicroseconds) < 0)
            continue;
        snd_pcm_uframes_t buffer = 0, period = 0;
        if (alsa.getParams(pcm, &buffer, &period) < 0 || period == 0) return false;
        device.floats = format == SND_PCM_FORMAT_FLOAT;
        device.period = period;
        device.periods = static_cast<int>(std::max<snd_pcm_uframes_t>(buffer / period, 1));
        return true;
    }
    return false;
}

// The ALSA device the speaker plays on.
const char* DeviceName() {
    const char* named = std::getenv("KOVREL_SOUND_DEVICE");
    return named != nullptr && *named != 0 ? named : "default";
}

bool OpenDevice() {
    const Alsa* alsa = LoadAlsa();
    if (alsa == nullptr) return false;
    snd_pcm_t* pcm = nullptr;
    if (alsa->open(&pcm, DeviceName(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    if (!Configure(*alsa, pcm)) {
        alsa->close(pcm);
        return false;
    }
    device.alsa = alsa;
    device.pcm = pcm;
    return true;
}

// The speaker's thread: the device is opened here, so that the game never waits for it.
void Run() {
    if (OpenDevice()) Play();
    device.lost = true;
}

} // namespace

// Whether the machine has anything to play a sound on: a sound card, or the player's sound server.
// Without one, ALSA would be loaded and would read its configuration for nothing before the game goes
// on silent.
bool SoundPossible() {
    if (std::getenv("KOVREL_SOUND_DEVICE") != nullptr || std::getenv("PULSE_SERVER") != nullptr) return true;
    std::error_code ec;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) {
        const std::filesystem::path folder = runtime;
        if (std::filesystem::exists(folder / "pulse" / "native", ec) ||
            std::filesystem::exists(folder / "pipewire-0", ec))
            return true;
    }
    return std::filesystem::exists("/dev/snd", ec);
}

bool OpenSpeakerAudio() {
    device.possible = SoundPossible();
    return device.possible;
}

void CloseSpeakerAudio() {
    device.possible = false;
    if (!device.started) return;
    device.stop = true;
    device.wakes.fetch_add(1);
    device.wakes.notify_one();
    device.thread.join();
    device.started = false;
    device.lost = false; // a device that was missing may be there by the next opening
    if (device.pcm == nullptr) return;
    device.alsa->drop(device.pcm);
    device.alsa->close(device.pcm);
    device.pcm = nullptr;
}

// The first tone starts the speaker's thread: a game whose sound stays off never loads ALSA.
void SpeakerAudioTone(unsigned frequency) {
    if (!device.possible || device.lost.load() || (!device.started && frequency == 0)) return;
    PushToneChange(speaker.queue, {NowNanoseconds(), frequency});
    if (device.started) {
        device.wakes.fetch_add(1);
        device.wakes.notify_one();
        return;
    }
    device.started = true;
    device.stop = false;
    device.thread = std::thread(Run);
    pthread_setname_np(device.thread.native_handle(), "kovrel-speaker");
}

} // namespace kovrel
