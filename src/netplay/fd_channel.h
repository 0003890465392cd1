// Messages over a pair of file descriptors (a pipe to a child process, a socket pair in the tests),
// each as ChannelMessage frames them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/lockstep.h"

namespace kovrel {

class FdChannel {
  public:
    FdChannel(int in, int out) : in_(in), out_(out) {}

    // The next whole message that has come, if any; never waits. Nothing more comes once the other
    // end has closed or sent what is not a message (Open() then says false).
    std::optional<std::string> Take();
    // Waits for a message at most milliseconds.
    void Wait(unsigned milliseconds);
    // Waits for the next message however long; nothing when the channel closes first.
    std::optional<std::string> Next();
    void Send(std::string_view message);
    bool Open() const { return open_; }

  private:
    void ReadWhatCame();

    int in_, out_;
    std::string buffer_;
    bool open_ = true;
};

// A machine's link to the relay over such a channel.
class FdLink final : public Link {
  public:
    explicit FdLink(FdChannel& channel) : channel_(channel) {}
    void Send(std::string message) override { channel_.Send(message); }
    std::optional<std::string> Take() override { return channel_.Take(); }
    void Wait(unsigned milliseconds) override { channel_.Wait(milliseconds); }

  private:
    FdChannel& channel_;
};

} // namespace kovrel
