/*
 * Plays one room's game headless and keeps its log. The first message on standard input gives the
 * header, from which the start and the seed are set before KovrelMain runs; a Referee then drives
 * the game through four callbacks that lead to the same FdChannel. The log lines it hands out go
 * to the recording when one could be opened.
 */
#include "netplay/referee_process.h"

#include <unistd.h>

#include <cstdio>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/playback.h"
#include "hosts/record/recorder.h"
#include "hosts/record/recordings_folder.h"
#include "netplay/fd_channel.h"
#include "netplay/human_seats.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/random.h"
#include "program/launch.h"
#include "relay/referee.h"

namespace kovrel {

int RunRefereeProcess(const std::filesystem::path& dataFolder, const std::filesystem::path& recording) {
    // The standard output is the relay's pipe: nothing else may ever write there.
    const int toRelay = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    SetTextEcho(TextEcho::Off);
    FdChannel channel(STDIN_FILENO, toRelay);
    const std::optional<std::string> first = channel.Next();
    Recording header;
    std::string error;
    // The header must come alone: a first message that already carries entries is refused too.
    if (!first || !ReadRecording(*first, header, error) || !header.entries.empty()) {
        std::fprintf(stderr, "kovrel referee: the room's header cannot be read: %s\n", error.c_str());
        return 1;
    }
    SetDosCurrentDirectory(dataFolder);
    if (!StartAsRecorded(header.header, "kovrel referee")) return 1;
    SetFixedSeed(true, header.header.seed);
    SetRecordsDigest(StateJsonDigest);
    const RecordingFile file = OpenNamedRecording(recording);
    if (file.fd < 0)
        std::fprintf(stderr, "kovrel referee: the room is not recorded: %s\n", file.problem.c_str());
    // An empty writer stands for a recording that could not be opened: the game is still played,
    // and each use tests it first.
    const LogWriter write = file.fd >= 0 ? FileLogWriter(file.fd) : LogWriter{};
    // Goes in before the referee's lines, so that the file starts with its header.
    if (write) write(HeaderText(header.header));
    Referee referee({[&] { return channel.Take(); }, [&] { return channel.Open(); },
                     [&](unsigned ms) { channel.Wait(ms); },
                     [&](const std::string& message) { channel.Send(message); }},
                    HumanSeats);
    HeadlessHost inner;
    try {
        referee.Run(
            inner,
            [&write](std::string_view lines) {
                if (write) write(lines);
            },
            KovrelMain);
    } catch (const NetClosed&) { // the relay has gone: the game so far is the room's recording
    }
    return 0;
}

} // namespace kovrel
