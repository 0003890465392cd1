#include "web/page_link.h"

namespace kovrel {

PageLink::PageLink(WebHost& host, std::vector<std::string> urls) : host_(host), urls_(std::move(urls)) {}

bool PageLink::Connect(std::string first) {
    if (!socket_.Open(urls_[current_])) return false;
    socket_.Send(std::move(first));
    return true;
}

void PageLink::Send(std::string message) {
    socket_.Send(std::move(message));
}

std::optional<std::string> PageLink::Take() {
    if (Open() != wasOpen_) {
        wasOpen_ = Open();
        if (connectionChanged_) connectionChanged_();
    }
    return socket_.Take();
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
