/*
 * Keeps the cursor, colour and echo state of the text screen, and passes sound and time on to the
 * current host. Text goes from Write through PutCharacter into Video.text, and the same characters
 * gather as UTF-8 in echoLine until NewLine sends them where the echo setting says.
 */
#include "platform/crt.h"
#include "platform/at.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/video.h"

namespace kovrel {

namespace {

struct TextScreen {
    int column = 0;
    int row = 0;
    std::uint8_t attribute = 0x07; // light grey on black
    TextEcho echo = TextEcho::Out;
    std::string echoLine; // UTF-8, echoed when the line ends
    std::string kept;     // the lines echoed while TextEcho::Kept
};

TextScreen screen;
unsigned speakerFrequency = 0;
std::optional<std::uint32_t> screenChangeMoment;

TextCell& Cell(int column, int row) {
    return At(Video.text, row * TextColumns + column);
}

void ScrollUp() {
    // The ranges overlap; std::copy allows it as the destination starts before the source.
    std::copy(Video.text.begin() + TextColumns, Video.text.end(), Video.text.begin());
    std::fill(Video.text.end() - TextColumns, Video.text.end(), TextCell{' ', screen.attribute});
}

void NewLine() {
    screen.column = 0;
    // From the last row, 24, the cursor would reach 25: the text moves up and the cursor stays on
    // 24.
    if (++screen.row == TextRows) {
        ScrollUp();
        screen.row = TextRows - 1;
    }
    if (screen.echo == TextEcho::Out) {
        std::fwrite(screen.echoLine.data(), 1, screen.echoLine.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    } else if (screen.echo == TextEcho::Kept) {
        screen.kept += screen.echoLine;
        screen.kept += '\n';
    }
    screen.echoLine.clear();
}

void PutCharacter(std::uint8_t c) {
    // Only the cursor goes back: echoLine keeps what was written, so text written over it follows
    // it in the echo.
    if (c == '\r') {
        screen.column = 0;
        return;
    }
    if (c == '\n') {
        NewLine();
        return;
    }
    Cell(screen.column, screen.row) = {c, screen.attribute};
    AppendUtf8(screen.echoLine, UnicodeFromCp437(c));
    // The 80th character already ends the line, so a WriteLn of exactly 80 from column 0 moves
    // down two rows.
    if (++screen.column == TextColumns) NewLine();
}

} // namespace

void ClrScr() {
    std::fill(Video.text.begin(), Video.text.end(), TextCell{' ', screen.attribute});
    screen.column = 0;
    screen.row = 0;
}

void TextColor(int colour) {
    // Keeps the background bits and drops bit 7: 0x17 with colour 12 gives 0x1C.
    screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x70) | (colour & 0x0F));
}

void Write(std::string_view cp437) {
    for (const char c : cp437) PutCharacter(static_cast<unsigned char>(c));
}

void WriteLn(std::string_view cp437) {
    Write(cp437);
    NewLine();
}

void SetTextEcho(TextEcho echo) {
    screen.echo = echo;
}

std::string TakeKeptText() {
    return std::exchange(screen.kept, {});
}

void Sound(unsigned frequency) {
    speakerFrequency = frequency;
    CurrentHost().SpeakerChanged(frequency);
}

void NoSound() {
    Sound(0);
}

unsigned SpeakerFrequency() {
    return speakerFrequency;
}

void Delay(unsigned milliseconds) {
    CurrentHost().Delay(milliseconds);
}

std::uint32_t Milliseconds() {
    return CurrentHost().Milliseconds();
}

void ScreenChangesAt(std::uint32_t milliseconds) {
    screenChangeMoment = milliseconds;
}

std::optional<std::uint32_t> TakeScreenChangeMoment() {
    return std::exchange(screenChangeMoment, std::nullopt);
}

void ResetCrt() {
    // The echo setting outlives the reset; kept text not yet taken and an unfinished echo line are
    // dropped, and Video.text is left as it is.
    const TextEcho echo = screen.echo;
    screen = TextScreen{};
    screen.echo = echo;
    speakerFrequency = 0;
    screenChangeMoment.reset();
}

} // namespace kovrel
