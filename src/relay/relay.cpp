/*
 * Takes machines' connections into rooms, passes their messages to each room's referee, and sends
 * what the referee answers to the room's machines. A connection's first message goes through First
 * to Open, Enter or Back, which tie it to a room code and a machine number; later ones go through
 * FromMachine to the referee. What comes back enters FromReferee, where a log item is stored
 * before it is sent out, so its position in the store is the one machines see. Tick must be called
 * regularly: it sends delayed messages, releases seats and ends empty rooms. Resume rebuilds a
 * room from its stored log.
 */
#include "relay/relay.h"

#include <algorithm>

#include "net/frames.h"
#include "platform/sha256.h"

namespace kovrel {

namespace {

constexpr std::size_t TokenBytes = 16;
// Log items go to a machine that catches up in messages of about this size.
constexpr std::size_t CatchUpMessageBytes = 60 * 1024;

// The high four bits come first, so the byte 0xa7 gives "a7". The letters are lower case, which is
// the only form IsToken accepts back.
std::string Hex(const unsigned char* bytes, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += "0123456789abcdef"[bytes[i] >> 4];
        out += "0123456789abcdef"[bytes[i] & 15];
    }
    return out;
}

// Open and Enter keep only whether the word is "browser", so a third kind added here alone would
// be recorded as a desktop.
bool IsKind(std::string_view word) {
    return word == "desktop" || word == "browser";
}

// With 16 bytes a token is exactly 32 characters, in the lower case that Hex writes.
bool IsToken(std::string_view word) {
    return word.size() == 2 * TokenBytes && std::all_of(word.begin(), word.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The separator depends on what is already in the line, so an empty first word leaves no space in
// front. An empty word further on leaves only its space, which is why Welcome puts "-" where there
// is no token.
std::string Words(std::initializer_list<std::string_view> words) {
    std::string line;
    for (const std::string_view word : words) line += (line.empty() ? "" : " ") + std::string(word);
    return line;
}

std::string Number(std::uint64_t n) {
    return std::to_string(n);
}

} // namespace

bool ValidRoomCode(std::string_view code) {
    return code.size() == RoomCodeLength && std::all_of(code.begin(), code.end(), [](char c) {
               return RoomCodeLetters.find(c) != std::string_view::npos;
           });
}

Relay::Relay(RoomStore& store, RelayWorld& world, RelaySettings settings)
    : store_(store), world_(world), settings_(std::move(settings)) {}

// ---- Connections ----

void Relay::Opened(ConnectionId connection, const std::string& address, RelayClock::time_point now) {
    // The new connection is not in the map yet, hence >=: with a limit of 4, the fifth is closed.
    // It is never recorded, so a later Received or Closed for its id finds nothing and returns.
    if (ConnectionsFrom(address) >= settings_.connectionsPerAddress) {
        world_.Note("relay: " + address + ": too many connections from one address, closed");
        world_.Close(connection);
        return;
    }
    // An empty room code marks a connection that has not entered a room; Received sends its
    // messages to First until Open, Enter or Back fills the code in.
    connections_[connection] = Connection{address, {}, 0, now, 0};
}

void Relay::Received(ConnectionId id, std::string_view message, RelayClock::time_point now) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& connection = found->second;
    // Messages are counted in windows of at least a second. A window starts with the first message
    // that comes a second or more after the last one began, and the count returns to zero there.
    if (now - connection.second >= std::chrono::seconds(1)) {
        connection.second = now;
        connection.messages = 0;
    }
    // The count includes this message, so a limit of 50 lets 50 through in a window and closes the
    // connection on the 51st.
    if (++connection.messages > settings_.messagesPerSecond) return Drop(id, "too many messages a second");
    if (message.size() > MaxMessageBytes) return Drop(id, "a message larger than 64 KiB");
    if (connection.room.empty()) return First(id, connection, message, now);
    // The room and member are looked up again for each message, because the connection holds only
    // a code and a number. The room may have ended since the last one, and then the lookup gives
    // null.
    Room* room = FindRoom(connection.room);
    Member* member = room != nullptr ? FindMember(*room, connection.machine) : nullptr;
    if (member == nullptr) return Drop(id, "a message for a room that has ended");
    FromMachine(*room, *member, message, now);
}

void Relay::Closed(ConnectionId id, RelayClock::time_point now) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    // Copied because the erase below destroys the entry, while its room and machine are still
    // needed.
    const Connection connection = found->second;
    connections_.erase(found);
    Room* room = connection.room.empty() ? nullptr : FindRoom(connection.room);
    Member* member = room != nullptr ? FindMember(*room, connection.machine) : nullptr;
    // The ids differ when Back has already given the member a newer connection, or when the member
    // said bye and its connection was set to 0. Without this test the end of an old connection
    // would mark a machine that is present as away.
    if (member != nullptr && member->connection == id) MemberLeft(*room, *member, member->left, now);
}

// The checks run in a fixed order: the verb, the protocol, then the address's misses. The handlers
// can therefore rely on words 0 and 1 and need only check the rest.
void Relay::First(ConnectionId id, Connection& connection, std::string_view message,
                  RelayClock::time_point now) {
    const MessageHead head = ReadHead(message);
    const std::string_view verb = head.words.empty() ? std::string_view{} : head.words[0];
    if (verb != "open" && verb != "join" && verb != "watch" && verb != "back")
        return Drop(id, "a first message that is not open, join, watch or back");
    // Compared as text, so a version written with a leading zero does not match.
    if (head.words.size() < 2 || head.words[1] != std::to_string(ProtocolVersion))
        return Refuse(id, "protocol " + std::string(head.words.size() < 2 ? "" : head.words[1]),
                      "ce relais parle le protocole " + std::to_string(ProtocolVersion) +
                          " de Kovrel : mettez le programme à jour");
    // Passing false only reads the count. An open names no existing room, so earlier misses do not
    // hold it back; it has its own limit in RoomsOpenedFrom.
    if (verb != "open" && Missed(connection.address, now, false))
        return Refuse(id, "too many rooms tried from one address",
                      "trop d'essais depuis cette adresse : attendez une minute");
    if (verb == "open") return Open(id, connection, message, now);
    if (verb == "back") return Back(id, connection, message, now);
    Enter(id, connection, message, now);
}

// Everything that can be refused is checked before the store or a referee is touched. After that
// the order is store, referee, room, member, so a failure leaves nothing half made.
void Relay::Open(ConnectionId id, Connection& connection, std::string_view message,
                 RelayClock::time_point now) {
    const MessageHead head = ReadHead(message, 3);
    if (head.words.size() != 4 || !IsKind(head.words[2]) || !ValidName(head.rest))
        return Drop(id, "an open without its kind and name");
    Recording header;
    std::string error;
    // A new room's log starts empty, so a header that already carries entries is turned away like
    // one that cannot be read.
    if (!ReadRecording(head.body, header, error) || !header.entries.empty())
        return Drop(id, "an open whose header cannot be read");
    if (const std::string reason = RefusalReason(header.header, settings_.build, false); !reason.empty())
        return Refuse(id, "another build (" + reason + ")",
                      "ce relais joue une autre version de Kovrel (" + settings_.build.program + ")");
    if (RoomsOpenedFrom(connection.address) >= settings_.roomsPerAddress)
        return Refuse(id, "too many rooms opened from one address",
                      "trop de salles ouvertes depuis cette adresse");
    std::string code = NewCode();
    while (!store_.Create(code, head.body)) code = NewCode();
    // The code is already taken in the store by now, so it has to be given back when no referee
    // starts.
    if (!world_.StartReferee(code, std::string(head.body))) {
        store_.Remove(code);
        return Refuse(id, "its referee cannot start", "la salle ne peut pas ouvrir sur ce relais");
    }
    Room& room = rooms_[code];
    room.code = code;
    room.openerAddress = connection.address;
    room.refereeRunning = true;
    room.emptySince = now;
    const std::string token = NewToken();
    connection.room = code;
    // The opener is the first member and so machine 1, which is the number sent to the referee
    // below. AddMember writes its log item before Welcome reads the log from 0, so the opener
    // finds itself in what it receives.
    const Member& member =
        AddMember(room, id, head.words[2] == "browser", true, std::string(head.rest), token);
    connection.machine = member.machine;
    world_.Note("relay: room " + code + " opened by " + connection.address);
    Welcome(id, room, member, token, 0);
    world_.ToReferee(code, "here 1");
    Presence(room);
}

// Serves both join and watch. They differ in the token, the player flag and the verb the referee
// gets.
void Relay::Enter(ConnectionId id, Connection& connection, std::string_view message,
                  RelayClock::time_point now) {
    const MessageHead head = ReadHead(message, 4);
    const bool player = head.words[0] == "join";
    if (head.words.size() != 5 || !IsKind(head.words[3]) || !ValidName(head.rest))
        return Drop(id, "a join without its room, kind and name");
    // A malformed code gives a null room just like an unknown one, so both count as a miss for the
    // address. A room whose referee has stopped is answered the same way.
    Room* room = ValidRoomCode(head.words[2]) ? FindRoom(head.words[2]) : nullptr;
    if (room == nullptr || !room->refereeRunning) {
        Missed(connection.address, now, true);
        return Refuse(id, "no room " + std::string(head.words[2]),
                      "il n'y a pas de salle " + std::string(head.words[2]));
    }
    // Members who left stay in the list, since their numbers are never given out again. The limit
    // is thus on machines that ever entered, not on those present.
    if (room->members.size() >= MaxMachines) return Refuse(id, "a full room", "la salle est pleine");
    // A watcher gets no token, and Back skips members without a digest. A watcher that loses its
    // connection has to enter again, as a new machine.
    const std::string token = player ? NewToken() : std::string();
    connection.room = room->code;
    const Member& member =
        AddMember(*room, id, head.words[3] == "browser", player, std::string(head.rest), token);
    connection.machine = member.machine;
    room->emptySince = now;
    Welcome(id, *room, member, token, 0);
    world_.ToReferee(room->code,
                     (player ? "join " : "watch ") + Number(static_cast<std::uint64_t>(member.machine)));
    Presence(*room);
}

// Gives a known machine its number again on a new connection and sends only the log items from the
// position it names. A machine whose seats were released for staying away too long may still come
// back; one that left for good may not.
void Relay::Back(ConnectionId id, Connection& connection, std::string_view message,
                 RelayClock::time_point now) {
    const MessageHead head = ReadHead(message);
    const auto have = head.words.size() == 5 ? ReadWhole(head.words[4], 0, UINT64_MAX) : std::nullopt;
    if (!have || !IsToken(head.words[3])) return Drop(id, "a back without its room, token and log position");
    Room* room = ValidRoomCode(head.words[2]) ? FindRoom(head.words[2]) : nullptr;
    // Members keep only the digest of their token, so the token presented is hashed before it is
    // compared.
    const std::string digest = Sha256Hex(head.words[3]);
    Member* member = nullptr;
    if (room != nullptr)
        for (Member& m : room->members)
            if (!m.left && !m.tokenDigest.empty() && m.tokenDigest == digest) member = &m;
    // A null room also leaves member null, so the later tests never follow a null pointer. A
    // position equal to the log's length is accepted and means that nothing is lacking; one beyond
    // it cannot belong to this log.
    if (member == nullptr || !room->refereeRunning || *have > store_.Length(room->code)) {
        Missed(connection.address, now, true);
        return Refuse(id, "a back that names no machine", "cette place n'existe plus dans la salle");
    }
    // The older connection has to go before member->connection is overwritten, because its id is
    // known only from there.
    if (member->state == MemberState::Here && member->connection != id) Drop(member->connection, "replaced");
    connection.room = room->code;
    connection.machine = member->machine;
    member->connection = id;
    member->state = MemberState::Here;
    room->emptySince = now;
    Welcome(id, *room, *member, std::string(head.words[3]), *have);
    const std::string machine = Number(static_cast<std::uint64_t>(member->machine));
    // "back" tells the referee that the machine had lost its seats, "here" that it still holds
    // them. The flag is cleared only after this line has read it.
    world_.ToReferee(room->code, (member->seatsReleased ? "back " : "here ") + machine);
    world_.Note("relay: room " + room->code + ": machine " + machine + " (" + member->name + ") is back");
    member->seatsReleased = false;
    Presence(*room);
}

// Numbers the machine, writes its item to the log and tells the others. The item holds the token's
// digest on a line of its own, which Resume reads back and Strip removes before anything is sent
// to a machine.
Relay::Member& Relay::AddMember(Room& room, ConnectionId id, bool browser, bool player, std::string name,
                                const std::string& token) {
    Member member;
    // Numbers run from 1 in order of entry, and FindMember turns them straight into an index.
    // Taking a member out of the list would break this for those after it.
    member.machine = static_cast<int>(room.members.size()) + 1;
    member.browser = browser;
    member.player = player;
    member.name = std::move(name);
    member.tokenDigest = token.empty() ? std::string() : Sha256Hex(token);
    member.connection = id;
    std::string item = MemberText({member.machine, browser, member.name});
    if (!token.empty()) item += "t " + member.tokenDigest + "\n";
    store_.Append(room.code, item);
    room.members.push_back(member);
    // The append above has just made this item the last, so its position is the length less one.
    // Another append between the two would give the wrong position.
    Fan(room, LogMessage(store_.Length(room.code) - 1, Strip(item)),
        id); // the machine itself gets its welcome
    return room.members.back();
}

// The welcome, then the log from the first item the machine lacks, in messages of a fair size.
void Relay::Welcome(ConnectionId id, Room& room, const Member& member, const std::string& token,
                    std::uint64_t have) {
    SendTo(id, Words({"welcome", Number(ProtocolVersion), room.code,
                      Number(static_cast<std::uint64_t>(member.machine)), token.empty() ? "-" : token}) +
                   "\n" + store_.Header(room.code).value_or(""));
    // Suppose have is 5 and the next items are 40, 15 and 10 KiB. The first two make 55 KiB; the
    // third would make 65, so items 5 and 6 go out as one message and a new one starts at 7. An
    // item over the limit by itself is still sent, alone.
    const std::uint64_t length = store_.Length(room.code);
    std::string items;
    std::uint64_t first = have;
    for (std::uint64_t at = have; at < length; ++at) {
        const std::vector<std::string> read = store_.Read(room.code, at, 1);
        if (read.empty()) break;
        const std::string item = Strip(read.front());
        if (!items.empty() && items.size() + item.size() > CatchUpMessageBytes) {
            SendTo(id, LogMessage(first, items));
            items.clear();
            first = at;
        }
        items += item;
    }
    if (!items.empty()) SendTo(id, LogMessage(first, items));
}

void Relay::FromMachine(Room& room, Member& member, std::string_view message, RelayClock::time_point now) {
    const std::string machine = Number(static_cast<std::uint64_t>(member.machine));
    if (message == "bye\n" || message == "bye") {
        // Set so that the token no longer opens this place in Back. The connection must also be
        // closed before MemberLeft, which sets it to 0.
        member.left = true;
        world_.Close(member.connection);
        return MemberLeft(room, member, true, now);
    }
    if (message == "again\n" || message == "again")
        return world_.ToReferee(room.code, "from " + machine + "\nagain");
    // The frame is read only to make sure that the message is exactly one whole frame. The referee
    // gets the original bytes, and a message that fails is noted and dropped while the connection
    // stays open.
    GameFrame frame;
    std::size_t pos = 0;
    std::string error;
    if (!ReadFrame(message, pos, frame, error) || pos != message.size()) {
        world_.Note("relay: room " + room.code + ", machine " + machine +
                    ": dropped: " + (error.empty() ? "more than one frame" : error));
        return;
    }
    world_.ToReferee(room.code, "from " + machine + "\n" + std::string(message));
}

// A machine's connection went: it keeps its seats for a while, unless it left for good.
void Relay::MemberLeft(Room& room, Member& member, bool forGood, RelayClock::time_point now) {
    // Keeps "gone" from being sent again for a machine whose seats are already released.
    if (member.state == MemberState::Gone) return;
    const std::string machine = Number(static_cast<std::uint64_t>(member.machine));
    member.connection = 0;
    if (forGood) {
        member.state = MemberState::Gone;
        // Remembered for Back, which chooses between "here" and "back" by it. An away machine
        // leaves it alone, and Tick sets it if the wait runs out.
        member.seatsReleased = true;
        world_.ToReferee(room.code, "gone " + machine);
    } else {
        member.state = MemberState::Away;
        member.awaySince = now;
        world_.ToReferee(room.code, "away " + machine);
    }
    Presence(room);
}

// Sends the whole table after each change, with a line such as "2 desktop away NAME" per member,
// so a machine can replace its list instead of applying changes. Members who have gone stay
// listed.
void Relay::Presence(Room& room) {
    std::string message = "who\n";
    for (const Member& member : room.members) {
        const char* state = member.state == MemberState::Here   ? "here"
                            : member.state == MemberState::Away ? "away"
                                                                : "gone";
        message += Words({Number(static_cast<std::uint64_t>(member.machine)),
                          member.browser ? "browser" : "desktop", state, member.name}) +
                   "\n";
    }
    Fan(room, message);
}

void Relay::Fan(Room& room, const std::string& message, ConnectionId except) {
    for (const Member& member : room.members)
        if (member.state == MemberState::Here && member.connection != 0 && member.connection != except)
            SendTo(member.connection, message);
}

void Relay::SendTo(ConnectionId id, std::string message) {
    // Each message waits the same delay, so the queue stays in order of due time and Tick need
    // only look at its front.
    if (settings_.delay.count() > 0) {
        delayed_.push_back({RelayClock::now() + settings_.delay, id, std::move(message)});
        return;
    }
    world_.Send(id, std::move(message));
    // Measured after the message is handed over, so the one that passes the limit counts too. A
    // machine that reads too slowly loses its connection instead of making the queue grow without
    // end.
    if (world_.Queued(id) > settings_.maxQueued) Drop(id, "more than 1 MiB waiting to be sent to it");
}

// "why" goes to the relay's own notes, "reason" to the machine after "bye". It is sent directly
// and not through SendTo, where a set delay would hold it until after the close.
void Relay::Refuse(ConnectionId id, const std::string& why, const std::string& reason) {
    world_.Note("relay: connection " + Number(id) + " refused: " + why);
    world_.Send(id, "bye " + reason);
    world_.Close(id);
    if (const auto found = connections_.find(id); found != connections_.end()) found->second.room.clear();
}

// A connection that broke the protocol's rules: said in one line, and closed.
void Relay::Drop(ConnectionId id, const std::string& reason) {
    // The entry stays in the map, since Closed is what removes it and marks the member away. The
    // id may already be unknown here, in which case the note has no address.
    const auto found = connections_.find(id);
    world_.Note("relay: connection " + Number(id) +
                (found != connections_.end() ? " (" + found->second.address + ")" : "") +
                " closed: " + reason);
    world_.Close(id);
}

// ---- The referee's messages ----

void Relay::FromReferee(const std::string& code, std::string_view message, RelayClock::time_point now) {
    Room* room = FindRoom(code);
    // A referee's message can still arrive after its room was ended or abandoned, and is then
    // ignored.
    if (room == nullptr) return;
    const MessageHead head = ReadHead(message, 3);
    const std::string_view verb = head.words.empty() ? std::string_view{} : head.words[0];
    if (verb == "log") {
        const std::string item(head.body);
        // Stored first, because the store's answer gives the position the machines are told.
        const std::uint64_t position = store_.Append(code, item);
        Fan(*room, LogMessage(position, item));
    } else if (verb == "grant") {
        Fan(*room, std::string(message) + (message.ends_with('\n') ? "" : "\n"));
    } else if (verb == "differs" && head.words.size() == 4) {
        // The number is limited to 1 through MaxMachines before the cast to int; FindMember then
        // checks it against the machines that really entered.
        const auto machine = ReadWhole(head.words[1], 1, MaxMachines);
        Member* member = machine ? FindMember(*room, static_cast<int>(*machine)) : nullptr;
        if (member == nullptr) return;
        world_.Note("relay: room " + code + ": machine " + std::string(head.words[1]) + " (" + member->name +
                    ") differs from the room's game at call " + std::string(head.words[2]) + ", wait point " +
                    std::string(head.rest));
        Fan(*room, std::string(message) + "\n");
        // The first difference is only reported to the room. From the second on, a machine that is
        // here is sent away for good: left is set, so its token will not bring it back.
        if (++member->differences >= 2 && member->state == MemberState::Here) {
            SendTo(member->connection, "bye votre jeu diffère encore de celui de la salle");
            world_.Close(member->connection);
            member->left = true;
            MemberLeft(*room, *member, true, now);
        }
    } else if (verb == "refused") {
        // Read again with 2 in place of 3, because the reason starts one word earlier than the
        // label of "differs".
        const MessageHead refused = ReadHead(message, 2);
        world_.Note("relay: room " + code + ", machine " +
                    std::string(refused.words.size() > 1 ? refused.words[1] : "?") +
                    ": dropped: " + std::string(refused.rest));
    }
}

void Relay::RefereeEnded(const std::string& code, RelayClock::time_point) {
    if (Room* room = FindRoom(code)) {
        // The room stays for those still in it. Enter and Back now turn others away, and Tick ends
        // the room once nobody is here.
        room->refereeRunning = false;
        world_.Note("relay: room " + code + ": its game is over");
    }
}

// ---- Time ----

void Relay::Tick(RelayClock::time_point now) {
    while (!delayed_.empty() && delayed_.front().due <= now) {
        Delayed next = std::move(delayed_.front());
        delayed_.pop_front();
        // The connection may have closed while its message waited.
        if (connections_.contains(next.connection)) {
            world_.Send(next.connection, std::move(next.message));
            if (world_.Queued(next.connection) > settings_.maxQueued)
                Drop(next.connection, "more than 1 MiB waiting to be sent to it");
        }
    }
    // Missed restarts an old count by itself; this keeps addresses that never return from filling
    // the map.
    std::erase_if(misses_,
                  [now](const auto& entry) { return now - entry.second.since >= std::chrono::minutes(1); });
    // Rooms to end are gathered first, since erasing one inside the loop would invalidate the
    // loop's iterator.
    std::vector<std::string> ended;
    for (auto& [code, room] : rooms_) {
        bool occupied = false;
        for (Member& member : room.members) {
            occupied = occupied || member.state == MemberState::Here;
            if (member.state == MemberState::Away && now - member.awaySince >= settings_.seatsKept) {
                // Only the state changes, not left, so the machine can still return with its
                // token, and the referee then hears "back".
                member.state = MemberState::Gone;
                member.seatsReleased = true;
                world_.ToReferee(code, "gone " + Number(static_cast<std::uint64_t>(member.machine)));
                Presence(room);
            }
        }
        // While someone is here this moves forward with each tick, so once the room empties it
        // holds roughly the time the last machine was seen.
        if (occupied) room.emptySince = now;
        if (!occupied && (!room.refereeRunning || now - room.emptySince >= settings_.emptyRoomKept))
            ended.push_back(code);
    }
    for (const std::string& code : ended) EndRoom(code);
}

// With no delayed message and no room there is nothing to wake up for; misses left in the map do
// no harm, since Missed checks their age itself.
std::optional<RelayClock::time_point> Relay::NextTick() const {
    if (!delayed_.empty()) return delayed_.front().due;
    if (rooms_.empty()) return std::nullopt;
    return RelayClock::now() + std::chrono::seconds(1);
}

// ---- Rooms another relay began ----

bool Relay::Resume(const std::string& code, RelayClock::time_point now) {
    const std::optional<std::string> header = store_.Header(code);
    // The referee's start stands last so that none is started when the store has no such room or
    // this relay already plays it.
    if (!header || FindRoom(code) != nullptr || !world_.StartReferee(code, *header)) return false;
    Room& room = rooms_[code];
    room.code = code;
    room.refereeRunning = true;
    room.emptySince = now;
    // The referee plays the log's frames again without writing them; its machines are the log's.
    world_.ToReferee(code, "resume");
    std::string frames;
    const std::uint64_t length = store_.Length(code);
    for (std::uint64_t at = 0; at < length; ++at) {
        const std::vector<std::string> read = store_.Read(code, at, 1);
        if (read.empty()) break;
        const std::string& item = read.front();
        std::uint64_t position = 0;
        std::vector<LogItem> items;
        std::string error;
        // Each item is wrapped as a log message of its own, without its digest line, to be parsed
        // by the same reader as any other. One that cannot be read is noted and left out, and the
        // rest go on.
        if (!ReadLogMessage(LogMessage(0, Strip(item)), position, items, error) || items.size() != 1) {
            std::string line = "relay: room " + code;
            line += ": log item " + Number(at) + " unreadable: " + error;
            world_.Note(line);
            continue;
        }
        if (const std::optional<MemberItem>& entered = items.front().member) {
            Member member;
            member.machine = entered->machine;
            member.browser = entered->browser;
            member.name = entered->name;
            // The digest starts 3 characters after the newline that precedes "t " and is 64
            // hexadecimal digits long, the length of a SHA-256.
            const std::size_t token = item.find("\nt ");
            if (token != std::string::npos) member.tokenDigest = item.substr(token + 3, 64);
            // The item does not say who plays; AddMember writes a digest only for players, so its
            // presence tells.
            member.player = !member.tokenDigest.empty();
            // No machine is connected to this relay yet. Counting the absence from now gives each
            // of them the full seatsKept to come back.
            member.state = MemberState::Away;
            member.awaySince = now;
            room.members.push_back(member);
            // Sent at once while frames are still being gathered, so the referee hears of a
            // machine before any frame that follows its entry in the log.
            world_.ToReferee(code, "resumed " + Number(static_cast<std::uint64_t>(member.machine)) +
                                       (member.player ? " player" : " watcher"));
            continue;
        }
        if (!frames.empty() && frames.size() + item.size() > CatchUpMessageBytes) {
            world_.ToReferee(code, "replay\n" + frames);
            frames.clear();
        }
        frames += item;
    }
    if (!frames.empty()) world_.ToReferee(code, "replay\n" + frames);
    world_.Note("relay: room " + code + " taken over from its log (" + Number(length) + " items)");
    return true;
}

// Unlike EndRoom this leaves the stored log in place, as the relay that now plays the room goes on
// from it. The code must not be a reference into the room itself, because it is read again after
// the erase.
void Relay::Abandon(const std::string& code) {
    Room* room = FindRoom(code);
    if (room == nullptr) return;
    for (Member& member : room->members)
        if (member.state == MemberState::Here && member.connection != 0) world_.Close(member.connection);
    world_.StopReferee(code);
    rooms_.erase(code);
    world_.Note("relay: room " + code + " is played by another relay now");
}

void Relay::EndRoom(const std::string& code) {
    world_.Note("relay: room " + code + " ended");
    world_.StopReferee(code);
    store_.Remove(code);
    rooms_.erase(code);
}

// ---- Lookups ----

Relay::Room* Relay::FindRoom(std::string_view code) {
    const auto found = rooms_.find(code);
    return found == rooms_.end() ? nullptr : &found->second;
}

// Machine 3 is at index 2. Zero, negative numbers and numbers not given out yet return null, so
// callers can pass a number straight from a message or a fresh connection.
Relay::Member* Relay::FindMember(Room& room, int machine) {
    if (machine < 1 || static_cast<std::size_t>(machine) > room.members.size()) return nullptr;
    return &room.members[static_cast<std::size_t>(machine - 1)];
}

std::string Relay::NewCode() {
    // Both bounds of the distribution are included, hence the size less one.
    std::uniform_int_distribution<std::size_t> letter(0, RoomCodeLetters.size() - 1);
    std::string code;
    for (std::size_t i = 0; i < RoomCodeLength; ++i) code += RoomCodeLetters[letter(random_)];
    return code;
}

std::string Relay::NewToken() {
    unsigned char bytes[TokenBytes];
    // Each draw fills four bytes, lowest first: 0x11223344 gives 44 33 22 11. TokenBytes must stay
    // a multiple of 4, or the inner loop would write past the array.
    for (std::size_t i = 0; i < TokenBytes; i += 4) {
        const std::uint32_t word = random_();
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    return Hex(bytes, TokenBytes);
}

// Room codes cannot be guessed: 31^10 of them, and an address that names rooms that are not there waits
// once it has named a few in a minute. With count, this is one more.
bool Relay::Missed(const std::string& address, RelayClock::time_point now, bool count) {
    Misses& misses = misses_[address];
    // The minute runs from the start of the window and is not prolonged by further misses. With a
    // limit of 5, the fifth miss makes this true, and First refuses the address until that minute
    // is over.
    if (now - misses.since >= std::chrono::minutes(1)) misses = {now, 0};
    if (count) ++misses.count;
    return misses.count >= settings_.missesPerMinute;
}

int Relay::ConnectionsFrom(const std::string& address) const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(), [&](const auto& entry) {
        return entry.second.address == address;
    }));
}

// Counts rooms that still exist, whether or not their opener is in them; a place is free again
// only once a room has ended.
int Relay::RoomsOpenedFrom(const std::string& address) const {
    return static_cast<int>(std::count_if(rooms_.begin(), rooms_.end(), [&](const auto& entry) {
        return entry.second.openerAddress == address;
    }));
}

// A log item as the machines get it: without the token digests the store keeps.
std::string Relay::Strip(std::string_view item) {
    std::string out;
    for (std::size_t pos = 0; pos < item.size();) {
        // When the last line has no newline, find gives npos and the minimum falls back to the
        // last character. For "a\nt 9\nb" the ends are 2, 6 and 7, the middle line is dropped and
        // "a\nb" remains. An empty item never enters the loop, so the size less one cannot wrap.
        const std::size_t end = std::min(item.find('\n', pos), item.size() - 1) + 1;
        const std::string_view line = item.substr(pos, end - pos);
        if (!line.starts_with("t ")) out += line;
        pos = end;
    }
    return out;
}

} // namespace kovrel
