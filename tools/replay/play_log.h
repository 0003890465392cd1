// kovrel-replay --play: a recorded game replayed without a window, with its checks and its clips.
#pragma once

namespace kovrel {

// Exit statuses of --play besides 0 (the game ended as recorded) and ScriptUnreadable (2: the log or
// the command line cannot be read).
constexpr int PlayCutShort = 3;   // the log is cut short: replayed to its end
constexpr int PlayRefused = 5;    // from another build or other data files
constexpr int PlayDiffers = 6;    // the replay left the recorded game
constexpr int PlayClipFailed = 7; // the clip asked for could not be written whole, or holds nothing

// Both forms of the command, for the usage line of a wrong command line and for --help.
inline constexpr const char* ReplayUsage =
    "usage: kovrel-replay [--seed N] [--dir DIR] [--root DIR] [--out DIR] [--lang CODE] SCRIPT\n"
    "       kovrel-replay --play LOG [--check] [--any-build] [--dir DIR] [--root DIR]\n"
    "                     [--gif OUT.gif] [--frames DIR] [--from LABEL] [--to LABEL] [--fps N]\n"
    "(README.md: the script's commands; HACKING.md: replaying a recorded game)\n";

bool IsHelpAsked(int argc, char** argv);
bool IsPlayCommand(int argc, char** argv);
int PlayLog(int argc, char** argv);

} // namespace kovrel
