// The hidden typed commands of a person's turn.
#pragma once

#include <cstdint>

namespace kovrel {

// Empties the command buffer at the start of a turn.
void ClearCommandBuffer();
// Hands one key of the turn to the recogniser; true when a command ended the turn.
bool FeedCommandKey(std::uint8_t key);

} // namespace kovrel
