/*
 * Builds a room's title by testing states in order of priority: a lost connection hides who
 * speaks, and this machine's own turn comes before another speaker's state.
 */
#include "titles/room_titles.h"

#include "lang/lang.h"
#include "titles/place_titles.h"

namespace kovrel {

std::string RoomTitle(std::string_view code, std::string_view label, const RoomSpeaker& speaker,
                      bool connected) {
    std::string room = "Kovrel — " + TrUtf8("salle %s", code);
    if (!connected) return room + " — " + TrUtf8("connexion perdue, nouvelle tentative…");
    // The leading program name is cut off because room already begins with it.
    if (speaker.self) return room + WindowTitle(label).substr(std::string_view("Kovrel").size());
    if (!speaker.known) return room;
    if (speaker.away) return room + " — " + TrUtf8("en attente de %s", speaker.name);
    return room + " — " +
           TrUtf8("%s joue (%s)", speaker.name, speaker.browser ? TrUtf8("navigateur") : TrUtf8("bureau"));
}

} // namespace kovrel
