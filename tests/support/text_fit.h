// Watches every text the game writes on its 640 x 480 screen and keeps those that do not keep to
// their box: a text must stay on the screen, and the cells its characters take must hold nothing but
// its own strokes on one background (a frame's edge, a column's rule, another text or the end of a
// filled box under them is a text running out of its box or over a neighbour).
#pragma once

#include <string>
#include <vector>

#include "platform/graph.h"

namespace kovrel {

struct MisfitText {
    std::string text; // UTF-8
    int x = 0, y = 0, width = 0;
    int place = 0; // the watch's place when it was written
    std::string fault;
};

// Empty when the text about to be written keeps to its box; else what is wrong. A text in the large
// font is written on the battlefield itself (the eliminations), over the sky and the ground: it only
// has to stay on the screen.
std::string TextFault(const TextDrawn& text);

// Installs itself as the screen's text watcher while it lives.
class TextFitWatch {
  public:
    TextFitWatch();
    ~TextFitWatch();
    TextFitWatch(const TextFitWatch&) = delete;
    TextFitWatch& operator=(const TextFitWatch&) = delete;

    int place = 0; // set by the test: where the game stands (the count of wait points met, say)
    std::vector<MisfitText> misfits;
    std::vector<std::string> texts; // every text written, UTF-8, in order
};

} // namespace kovrel
