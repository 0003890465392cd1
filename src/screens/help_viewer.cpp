#include "screens/help_viewer.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "records/records.h"
#include "ui/dialogs.h"
#include "ui/panel.h"

namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t EndOfText = 26;
constexpr int TextLeft = 90;
constexpr int TextTop = 120;

PString HelpFileName(int kind) {
    switch (kind) {
    case HelpMainMenu: return "AideMenu.txt";
    case HelpStartOptions: return "AideOptJ.txt";
    default: return "Aide.txt";
    }
}

std::string ReadWholeFile(const PString& fileName) {
    std::ifstream file(HostPath(fileName), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void DrawFrameAndTitle() {
    DrawPanel(80, 80, 560, 400);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetColor(LightCyan);
    const PString title = "AIDE POUR KOVREL";
    OutTextXY(320 - TextWidth(title) / 2, 100, title);
}

// Character by character: each one moves the pen on before it is written, so a line starts at 98.
void DrawHelpText(const std::string& text) {
    int x = TextLeft;
    int y = TextTop;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == EndOfText) break;
        if (byte == LineFeed) continue;
        if (byte == CarriageReturn) {
            x = TextLeft;
            y += TextHeight("X") + 1;
            continue;
        }
        const std::string character(1, c);
        x += TextWidth(character);
        OutTextXY(x, y, character);
    }
}

} // namespace

void HelpViewer(int kind) {
    while (KeyPressed()) ReadKey();
    const PString fileName = HelpFileName(kind);
    DrawFrameAndTitle();
    SetColor(LightGreen);
    if (!FileExists(fileName)) {
        // The game's own wording, spelling and all.
        MessageBox("Erreur", "Ficher d'aide introuvable", ButtonsOk, 0);
        return;
    }
    DrawHelpText(ReadWholeFile(fileName));
    WaitForKey("key:help");
    if (ReadKey() == 0) ReadKey();
}
