// The help texts beside the program, shown in a framed window: each text's first 64 KiB, what the
// window can show.
#pragma once

namespace kovrel {

enum HelpKind : int { HelpTurn = 0, HelpMainMenu = 1, HelpStartOptions = 2 };

void HelpViewer(HelpKind kind);

} // namespace kovrel
