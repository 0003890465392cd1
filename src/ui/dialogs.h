// Message boxes and input boxes: modal, centred, driven by keyboard and mouse at once; they put back
// the screen they covered.
#pragma once

#include <cstdint>

#include "records/types.h"

namespace kovrel {

enum ButtonSet : int { ButtonsOkCancel = 0, ButtonsYesNo = 1, ButtonsOk = 2 };

struct DialogButton {
    int left = 0, top = 0, right = 0, bottom = 0;
    PString caption;
    std::uint8_t enabled = 0;
    std::uint8_t isDefault = 0;
    std::uint8_t chosen = 0;
};

// The index of the chosen button: 0 the first ("Ok", "Oui"), 1 the second ("Annuler", "Non").
int MessageBox(const PString& title, const PString& text, int buttonSet, int defaultIndex);

// The edited text when confirmed, initial when cancelled.
PString InputBox(const PString& title, const PString& prompt, const PString& initial, int maxLength,
                 bool hidden);

} // namespace kovrel
