/*
 * Brings the program up from a text screen to the running game. KovrelMain enters RunProgram,
 * which shows the title, fills the game's records with defaults, looks for a folder with graphics
 * drivers, starts the graphics and hands over to MainLoop. A ProgramExit travelling up to
 * KovrelMain becomes the exit code there. The two start settings wait in file-level variables that
 * the initialisation reads once, so they have to be set before KovrelMain is called.
 */
#include "game/startup.h"

#include <array>
#include <string>
#include <utility>

#include "game/main_loop.h"
#include "lang/lang.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "ui/menus.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

// A framed block: the top edge, the lines padded so that the closing edge stands in the last column,
// the bottom edge.
template <std::size_t N> void WriteFrame(int colour, int width, const std::array<const char*, N>& lines) {
    TextColor(colour);
    std::string edge;
    for (int i = 0; i < width - 2; ++i) edge += Dos("═");
    WriteLn(Dos("╔") + edge + Dos("╗"));
    for (const char* line : lines) {
        // The text is padded or cut to width - 1 bytes, so a translation that is too long loses
        // its end instead of pushing the right edge out. At width 53 that makes 52 bytes and the
        // closing edge in column 53, level with 51 edge signs between two corners.
        PString text = Dos("║") + Tr(line);
        text.resize(static_cast<std::size_t>(width - 1), ' ');
        WriteLn(text + Dos("║"));
    }
    WriteLn(Dos("╚") + edge + Dos("╝"));
}

void WriteLine(int colour, const char* text) {
    TextColor(colour);
    WriteLn(Tr(text));
}

void TitleScreen() {
    ClrScr();
    WriteFrame<1>(12, 53, {TrLater(" Kovrel v.3.0 - Artillerie de 2 à 8 joueurs")});
    WriteLine(15, TrLater("VERSION DEFINITIVE. Tous bugs éradiqués (sauf peut-être les plus sournois)"));
    WriteLine(15, "");
    WriteFrame<8>(10, 75,
                  {TrLater(" Nouveautés :"),
                   TrLater("  - Nouvelles armes : cluster bomb, pigeon voyageur, bombe humaine... !"),
                   TrLater("  - Réparation de quelques bugs d'affichage et autres !"),
                   TrLater("  - Nouveau décor !"),
                   TrLater("  - Intelligence artificielle encore plus écrasante !"),
                   TrLater("  - Interface améliorée !"), TrLater("  - Code d'accès parental !"),
                   TrLater("  - Cheat codes !")});
    WriteLine(10, "");
    WriteFrame<4>(9, 43,
                  {TrLater(" Et bientôt peut-être :"), TrLater("  - 16M de couleurs !!!"),
                   TrLater("  - Anim d'intro !!!"), TrLater("  - Interface encore plus améliorée !!!")});
    WriteLine(9, "");
    WriteLine(11, TrLater("Toutes vos suggestions sont les bienvenues !"));
    WaitForKey("title");
    // Takes the awaited key out of the buffer, so that no later read finds it.
    ReadKey();
    TextColor(15);
    WriteLn();
    WriteLn(Tr("Initialisation..."));
}

constexpr std::array<std::int16_t, MaxPlayers> TankColours = {7, 9, 11, 12, 13, 14, 4, 10};

bool soundAtStart = true;
std::function<void()> settingsAtStart;

void Initialise() {
    Randomize();
    NoSound();
    MouseReset();
    MouseHide();
    for (int i = 0; i < MaxPlayers; ++i) {
        // The reset comes before the name and the human flag, so that both stand afterwards. Names
        // count from 1: index 0 becomes "Joueur 1".
        ResetPlayer(i);
        Players[i].name = Tr("Joueur %s", i + 1);
        Players[i].human = 1;
    }
    FillWeaponTable();
    FillMenuItems();
    Match.currentPlayer = 0;
    Match.targetX = 0;
    Match.targetY = 640;
    // A program started muted (kovrel --mute) begins with the sound off.
    Options.soundOn = soundAtStart ? 1 : 0;
    Match.terrainReady = 0;
    Match.nearestDistance = 15;
    Options.cumulate = 1;
    for (int i = 0; i < MaxPlayers; ++i) Players[i].colour = At(TankColours, i);
    // Has to follow the defaults above, or they would overwrite what it sets. An empty function is
    // skipped, since calling one throws std::bad_function_call.
    if (settingsAtStart) settingsAtStart();
    Delay(500);
}

constexpr std::array<const char*, 8> DriverDirectories = {
    "\\tp\\bgi", "\\outils\\tp\\bgi", ".\\bgi", "..\\bgi", "..\\graphics", ".\\graphics", ".", ".."};

// The directory holding the graphics driver files; ends the program when there is none.
PString FindDriverDirectory() {
    WriteLn();
    WriteLn(Tr(DriverSearchHeading));
    WriteLn();
    WriteLn(Tr("Recherche dans :"));
    for (const char* directory : DriverDirectories) {
        WriteLn(directory);
        // The first folder with a .BGI file wins, so the order of the list is the order of
        // preference.
        if (FindFirst(std::string(directory) + "\\*.BGI", FaArchive)) return directory;
    }
    WriteLn(Tr("Fichiers graphiques touvés nulle part ! Dommage !"));
    WriteLn(Tr("Cherchez les fichiers .BGI"));
    WriteLn();
    Halt(0);
}

[[noreturn]] void RunProgram() {
    InputSeat(OpenerSeat);
    SetMenuLayout(100, 80, 60, 20);
    TitleScreen();
    Initialise();
    const PString directory = FindDriverDirectory();
    WriteLn();
    WriteLn(Tr("Fichiers graphiques trouvés dans %s", directory));
    WriteLn(Tr("C'est parti !"));
    Delay(500);
    StartGraphics(directory);
    ClearViewPort();
    MainLoop();
}

} // namespace

void StartGraphics(const PString& directory) {
    InitGraph(directory);
}

void SetSoundAtStart(bool on) {
    soundAtStart = on;
}

void SetSettingsAtStart(std::function<void()> apply) {
    settingsAtStart = std::move(apply);
}

void QuitProgram() {
    // Graphics mode is left first, because Halt does not come back.
    CloseGraph();
    Halt(0);
}

int KovrelMain() {
    try {
        // RunProgram never returns, so only an exception leaves this block; one of another type
        // than ProgramExit passes on to the caller.
        RunProgram();
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}

} // namespace kovrel
