#include "web/page_link.h"

namespace kovrel {

PageLink::PageLink(WebHost& host, std::vector<std::string> urls) : host_(host), urls_(std::move(urls)) {}

bool PageLink::Connect(std::string first) {
    welcomed_ = false;
    if (!socket_.Open(urls_[current_])) return false;
    socket_.Send(std::move(first));
    return true;
}

// A relay still finding the room of a machine come back (a node taking the room over) refuses one that
// sends on before its welcome; the lockstep core sends again at the welcome what the room may lack.
void PageLink::Send(std::string message) {
    if (welcomed_) socket_.Send(std::move(message));
}

std::optional<std::string> PageLink::Take() {
    if (Open() != wasOpen_) {
        wasOpen_ = Open();
        if (connectionChanged_) connectionChanged_();
    }
    std::optional<std::string> message = socket_.Take();
    if (message && message->starts_with("welcome ")) welcomed_ = true;
    return message;
}

void PageLink::Wait(unsigned milliseconds) {
    if (!socket_.Pending()) host_.WaitForNetwork(milliseconds);
}

bool PageLink::Connected() const {
    return socket_.Current() != PageSocket::State::Closed || socket_.Pending();
}

bool PageLink::Closed() const {
    return socket_.Current() == PageSocket::State::Closed && !socket_.Pending();
}

void PageLink::Reconnect(const std::string& first) {
    NextRelay();
    Connect(first);
}

} // namespace kovrel
