// The help texts beside the program, shown in a framed window.
#pragma once

namespace kovrel {

enum HelpKind : int { HelpTurn = 0, HelpMainMenu = 1, HelpStartOptions = 2 };

void HelpViewer(HelpKind kind);

} // namespace kovrel
