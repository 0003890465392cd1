/*
 * Splits the relay's answer into head words and a body, and accepts it only when both parse.
 */
#include "net/welcome.h"

#include "lang/lang.h"
#include "net/frames.h"

namespace kovrel {

std::optional<RoomWelcome> ReadWelcome(std::string_view message, std::string& reason) {
    const MessageHead head = ReadHead(message);
    if (!head.words.empty() && head.words[0] == "bye") {
        reason = std::string(ReadHead(message, 1).rest);
        return std::nullopt;
    }
    RoomWelcome welcome;
    std::string error;
    // Number 0 is refused, since it stands for the referee or an empty seat.
    const auto machine = head.words.size() == 5 ? ReadWhole(head.words[3], 1, MaxMachines) : std::nullopt;
    // A set machine proves there are five words, so indexing is in range; the parser's error is
    // dropped.
    if (!machine || head.words[0] != "welcome" || !ReadRecording(head.body, welcome.header, error)) {
        reason = TrUtf8("le relais répond autre chose que le protocole de Kovrel");
        return std::nullopt;
    }
    welcome.code = std::string(head.words[2]);
    welcome.machine = static_cast<int>(*machine);
    welcome.token = std::string(head.words[4]);
    return welcome;
}

} // namespace kovrel
