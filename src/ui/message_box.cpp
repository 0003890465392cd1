/*
 * Runs a modal box with one or two buttons that the player can drag by its title. MessageBox sizes
 * it, lays out the buttons, saves the screen beneath and draws, then passes waiting keys to
 * HandleKey and a held button to HandleMouse until one closes the box. The answer is the index of
 * the button marked chosen. The arrow keys move the pointer itself and Enter takes the button
 * under it, so keyboard and mouse choose in the same way. Whatever moves the box must keep its
 * position, background and buttons in step.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "lang/lang.h"
#include "platform/at.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "ui/dialog_frame.h"
#include "ui/dialogs.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

struct MessageBoxState {
    int x = 0, y = 0, w = 0, h = 0;
    PString title;
    int buttonSet = ButtonsOkCancel;
    int defaultIndex = 0;
    std::vector<DialogButton> buttons;
    // The screen under the box at its present x and y, put back there on closing.
    ImageBuffer background;
    std::string label;
};

// A caption's index here is the answer MessageBox returns for it. An unknown set gives "Ok" and
// "Annuler".
std::vector<PString> Captions(int buttonSet) {
    switch (buttonSet) {
    case ButtonsYesNo: return {Tr("Oui"), Tr("Non")};
    case ButtonsOk: return {Tr("Ok")};
    default: return {Tr("Ok"), Tr("Annuler")};
    }
}

// The buttons need their own widths plus 10 to sit clear of each other inside the box; the left
// edge stays where the narrow box put it.
int WidthForButtons(int buttonSet) {
    int width = 10;
    for (const PString& caption : Captions(buttonSet)) width += ButtonWidth(caption);
    return width;
}

// Needs x, y, w and h set, and a new run when they change. It rebuilds the vector, which ends the
// life of pointers into it and clears the chosen marks. A defaultIndex out of range marks no
// button.
void LayoutMessageButtons(MessageBoxState& box) {
    const std::vector<PString> captions = Captions(box.buttonSet);
    box.buttons.clear();
    if (captions.size() == 1) {
        DialogButton ok = BottomButton(captions[0], ButtonSide::Left, box.x, box.y, box.w, box.h);
        // Centred: with x 220, w 200 and a caption 16 wide, left is 307 and right 333, around 320.
        ok.left = box.x + box.w / 2 - (TextWidth(captions[0]) + 10) / 2;
        ok.right = ok.left + TextWidth(captions[0]) + 10;
        box.buttons.push_back(ok);
    } else {
        box.buttons.push_back(BottomButton(captions[0], ButtonSide::Left, box.x, box.y, box.w, box.h));
        box.buttons.push_back(BottomButton(captions[1], ButtonSide::Right, box.x, box.y, box.w, box.h));
    }
    for (std::size_t i = 0; i < box.buttons.size(); ++i)
        box.buttons[i].isDefault = static_cast<int>(i) == box.defaultIndex ? 1 : 0;
}

void SaveBackground(MessageBoxState& box) {
    GetImage(box.x, box.y, box.x + box.w, box.y + box.h, box.background);
}

void DrawMessageBox(const MessageBoxState& box, const PString& text) {
    DrawBoxFrame(box.x, box.y, box.w, box.h, box.title);
    SetColor(Black);
    OutTextXY(box.x + 5, box.y + TextHeight(box.title) + 15, text);
    for (const DialogButton& button : box.buttons) DrawRaisedButton(button);
}

bool InTitleBand(const MessageBoxState& box) {
    return PointerInside(box.x, box.y, box.x + box.w, box.y + TextHeight(box.title) + 10);
}

// The box follows the pointer as a picture of itself, one pixel inside the screen at most.
void DragBox(MessageBoxState& box) {
    // The grip is kept: a box at 220 taken with the pointer at 300 goes to 230 when the pointer
    // reaches 310.
    const int px0 = MouseX, py0 = MouseY;
    const int x0 = box.x, y0 = box.y;
    MouseHide();
    ImageBuffer picture;
    GetImage(box.x, box.y, box.x + box.w, box.y + box.h, picture);
    PutImage(box.x, box.y, box.background, NormalPut);
    PutImage(box.x, box.y, picture, NormalPut);
    for (;;) {
        WaitPoint(box.label);
        if (!MouseButtonDown()) break;
        const int nx = MouseX - px0 + x0;
        const int ny = MouseY - py0 + y0;
        // For w 200, x may run from 1 to 439. A step that leaves the range on one axis is dropped
        // on both, so the box does not slide along the edge.
        const bool inside = nx > 0 && nx + box.w <= 639 && ny > 0 && ny + box.h <= 479;
        if (!inside || (nx == box.x && ny == box.y)) continue;
        // The old place is restored before the new one is saved; otherwise, where the two overlap,
        // the box itself would be kept as background.
        PutImage(box.x, box.y, box.background, NormalPut);
        MouseStatus();
        box.x = nx;
        box.y = ny;
        SaveBackground(box);
        PutImage(box.x, box.y, picture, NormalPut);
    }
    PutImage(box.x, box.y, picture, NormalPut);
}

DialogButton* EnabledButtonUnderPointer(MessageBoxState& box) {
    for (DialogButton& button : box.buttons)
        if (button.enabled != 0 && PointerOn(button)) return &button;
    return nullptr;
}

int ChosenIndex(const MessageBoxState& box) {
    for (std::size_t i = 0; i < box.buttons.size(); ++i)
        if (box.buttons[i].chosen != 0) return static_cast<int>(i);
    return -1;
}

void MoveCurrent(MessageBoxState& box, int& current, int step) {
    if (box.buttons.size() < 2) return;
    current = WrapStep(current, static_cast<int>(box.buttons.size()) - 1, step);
    MovePointerToCentre(At(box.buttons, current));
}

// One key; true when it closes the box.
bool HandleKey(MessageBoxState& box, int& current) {
    const std::uint8_t key = ReadKey();
    if (key == KeyEscape) return true;
    if (key == KeyEnter) {
        if (DialogButton* button = EnabledButtonUnderPointer(box)) button->chosen = 1;
        // Enter with the pointer off the buttons leaves the box open.
        return ChosenIndex(box) >= 0;
    }
    if (key != 0) return false;
    const std::uint8_t scan = ReadKey();
    if (scan == ScanLeft) MoveCurrent(box, current, -1);
    if (scan == ScanRight) MoveCurrent(box, current, 1);
    return false;
}

// A button held down: drag by the title band, or press the button under the pointer.
bool HandleMouse(MessageBoxState& box) {
    if (InTitleBand(box)) {
        DragBox(box);
        // DragBox leaves the buttons at their old coordinates and the pointer hidden; both are put
        // right before the lookup below.
        LayoutMessageButtons(box);
        MouseShow();
    }
    DialogButton* button = EnabledButtonUnderPointer(box);
    if (button == nullptr) return false;
    button->chosen = 1;
    PressButton(*button, box.label);
    return true;
}

} // namespace

int MessageBox(const PString& title, const PString& text, int buttonSet, int defaultIndex) {
    MessageBoxState box;
    box.title = title;
    box.buttonSet = buttonSet;
    box.defaultIndex = defaultIndex;
    box.label = DialogLabel("message:", title);
    DiscardKeys();
    WaitForNoButton(box.label);

    DialogTextStyle();
    box.w = std::max(TextWidth(title), TextWidth(text)) + 10;
    box.h = TextHeight(title) + TextHeight(text) + 2 * TextHeight("X") + 50;
    box.x = 320 - box.w / 2;
    box.y = 240 - box.h / 2;
    // Widened after x is set: a text 40 wide gives w 50 and x 295, and buttons needing 104 then
    // stretch the box to 399.
    box.w = std::max(box.w, WidthForButtons(buttonSet));
    LayoutMessageButtons(box);
    SaveBackground(box);
    DrawMessageBox(box, text);

    // With two buttons, a defaultIndex of 5 starts on 1, and -1 starts on 0.
    int current = std::clamp(defaultIndex, 0, static_cast<int>(box.buttons.size()) - 1);
    MovePointerToCentre(At(box.buttons, current));
    MouseShow();
    bool closed = false;
    while (!closed) {
        WaitPoint(box.label);
        const bool held = MouseButtonDown(); // the position Enter acts on is the current one
        if (KeyPressed()) closed = HandleKey(box, current);
        if (!closed && held) closed = HandleMouse(box);
    }
    MouseHide();
    PutImage(box.x, box.y, box.background, NormalPut);
    // Esc answers with the last button ("Annuler", "Non", or the lone "Ok"), so that a caller
    // testing for 0 never takes Esc for a yes.
    const int chosen = ChosenIndex(box);
    return chosen >= 0 ? chosen : static_cast<int>(box.buttons.size()) - 1;
}

} // namespace kovrel
