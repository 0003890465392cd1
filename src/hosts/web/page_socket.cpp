#include "hosts/web/page_socket.h"

#include <emscripten/websocket.h>

#include "hosts/web/page.h"

namespace kovrel {

// emscripten's callbacks, handing each event to the socket it was set for. A failed connection is
// closed too, so the close event says every end.
struct PageSocketEvents {
    static EM_BOOL Open(int, const EmscriptenWebSocketOpenEvent*, void* socket) {
        static_cast<PageSocket*>(socket)->Opened();
        return EM_TRUE;
    }
    static EM_BOOL Message(int, const EmscriptenWebSocketMessageEvent* event, void* socket) {
        static_cast<PageSocket*>(socket)->Received(reinterpret_cast<const char*>(event->data),
                                                   event->numBytes);
        return EM_TRUE;
    }
    static EM_BOOL Close(int, const EmscriptenWebSocketCloseEvent* event, void* socket) {
        static_cast<PageSocket*>(socket)->Ended(event->reason);
        return EM_TRUE;
    }
};

PageSocket::~PageSocket() {
    Close();
}

bool PageSocket::Open(const std::string& url) {
    Close();
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.createOnMainThread = EM_TRUE;
    const int created = emscripten_websocket_new(&attributes);
    if (created <= 0) return false;
    // A closed socket's handle is never given again: one socket a connection, however many come.
    socket = created;
    state = State::Connecting;
    closeReason.clear();
    emscripten_websocket_set_onopen_callback(socket, this, PageSocketEvents::Open);
    emscripten_websocket_set_onmessage_callback(socket, this, PageSocketEvents::Message);
    emscripten_websocket_set_onclose_callback(socket, this, PageSocketEvents::Close);
    return true;
}

void PageSocket::Send(std::string message) {
    if (state == State::Connecting) {
        unsent.push_back(std::move(message));
        return;
    }
    if (state != State::Open) return;
    emscripten_websocket_send_binary(socket, message.data(), static_cast<std::uint32_t>(message.size()));
}

std::optional<std::string> PageSocket::Take() {
    if (received.empty()) return std::nullopt;
    std::string message = std::move(received.front());
    received.pop_front();
    return message;
}

void PageSocket::Close() {
    if (socket == 0) return;
    emscripten_websocket_close(socket, 1000, nullptr);
    Release();
    state = State::Closed;
}

void PageSocket::Opened() {
    state = State::Open;
    while (!unsent.empty()) {
        Send(std::move(unsent.front()));
        unsent.pop_front();
    }
    PageNetworkArrived(true);
}

void PageSocket::Received(const char* data, unsigned size) {
    received.emplace_back(data, size);
    PageNetworkArrived(false);
}

void PageSocket::Ended(const char* reason) {
    if (state == State::Closed) return;
    closeReason = reason;
    Release();
    state = State::Closed;
    PageNetworkArrived(true);
}

// Its callbacks go with it: nothing more comes from a socket once it is let go.
void PageSocket::Release() {
    emscripten_websocket_delete(socket);
    socket = 0;
    unsent.clear();
}

} // namespace kovrel
