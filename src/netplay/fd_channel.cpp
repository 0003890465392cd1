/*
 * Moves framed messages over two descriptors, with poll before each read so that Take does not
 * block. Bytes gather in buffer_ until TakeChannelMessage finds a whole message there, and Next
 * repeats Take and Wait until one comes or open_ turns false.
 */
#include "netplay/fd_channel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "relay/referee.h"

namespace kovrel {

void FdChannel::ReadWhatCame() {
    char bytes[64 * 1024];
    for (;;) {
        pollfd ready{in_, POLLIN, 0};
        if (!open_ || ::poll(&ready, 1, 0) <= 0) return;
        const ssize_t n = ::read(in_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        // The end of the stream, or an error other than EINTR, closes the channel for good; whole
        // messages already in buffer_ can still be taken.
        if (n <= 0) {
            open_ = false;
            return;
        }
        buffer_.append(bytes, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> FdChannel::Take() {
    bool broken = false;
    std::optional<std::string> message = TakeChannelMessage(buffer_, broken);
    if (!message && !broken) {
        ReadWhatCame();
        message = TakeChannelMessage(buffer_, broken);
    }
    if (broken) open_ = false;
    return message;
}

void FdChannel::Wait(unsigned milliseconds) {
    bool broken = false;
    // Looked for in a copy, so that a message found here stays in buffer_ for Take.
    std::string copy = buffer_;
    if (TakeChannelMessage(copy, broken) || !open_) return;
    pollfd ready{in_, POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(milliseconds));
}

std::optional<std::string> FdChannel::Next() {
    for (;;) {
        if (std::optional<std::string> message = Take()) return message;
        if (!open_) return std::nullopt;
        Wait(1000);
    }
}

void FdChannel::Send(std::string_view message) {
    const std::string framed = ChannelMessage(message);
    for (std::string_view left = framed; !left.empty();) {
        const ssize_t n = ::write(out_, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        left.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace kovrel
