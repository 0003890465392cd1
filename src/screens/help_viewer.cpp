#include "screens/help_viewer.h"

#include <cstddef>
#include <string>

#include "lang/lang.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "records/records.h"
#include "ui/dialogs.h"
#include "ui/panel.h"

namespace kovrel {

namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t EndOfText = 26;
constexpr int TextLeft = 90;
constexpr int TextTop = 120;
// The window shows 40 lines of some 60 characters: a text that has not filled it within its first
// 64 KiB has lines far longer than the screen, whose ends are not drawn anyway. Read whole, a huge
// file held the game up for seconds and took its size in memory.
constexpr std::size_t HelpTextBytes = 64 * 1024;

PString HelpFileName(HelpKind kind) {
    switch (kind) {
    case HelpMainMenu: return TrFile("AideMenu.txt");
    case HelpStartOptions: return TrFile("AideOptJ.txt");
    default: return TrFile("Aide.txt");
    }
}

void DrawFrameAndTitle() {
    DrawPanel(80, 80, 560, 400);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetColor(LightCyan);
    const PString title = Tr("AIDE POUR KOVREL");
    OutTextXY(320 - TextWidth(title) / 2, 100, title);
}

struct Pen {
    int x = TextLeft;
    int y = TextTop;
};

// Character by character: each one moves the pen on before it is written, so a line starts at 98.
// Characters right of the screen and lines below it are not drawn: nothing of them could be seen.
// False at the end of the text or below the screen.
bool DrawHelpCharacter(Pen& pen, char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == EndOfText) return false;
    if (byte == CarriageReturn) {
        pen.x = TextLeft;
        pen.y += TextHeight("X") + 1;
        return pen.y < ScreenHeight;
    }
    if (byte == LineFeed || pen.x >= ScreenWidth) return true;
    const std::string character(1, c);
    pen.x += TextWidth(character);
    OutTextXY(pen.x, pen.y, character);
    return true;
}

void DrawHelpFile(const PString& fileName) {
    const std::string text = ReadHostFile(HostPath(fileName), HelpTextBytes).value_or("");
    Pen pen;
    for (const char c : text)
        if (!DrawHelpCharacter(pen, c)) return;
}

} // namespace

void HelpViewer(HelpKind kind) {
    while (KeyPressed()) ReadKey();
    const PString fileName = HelpFileName(kind);
    DrawFrameAndTitle();
    SetColor(LightGreen);
    if (!FileExists(fileName)) {
        // The game's own wording, spelling and all.
        MessageBox(Tr("Erreur"), Tr("Ficher d'aide introuvable"), ButtonsOk, 0);
        return;
    }
    DrawHelpFile(fileName);
    WaitForKey("key:help");
    if (ReadKey() == 0) ReadKey();
}

} // namespace kovrel
