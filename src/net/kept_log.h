// A link that keeps the room's log as it passes, so that a machine whose game left the room's can play
// it again from the start without asking the relay for it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "net/lockstep.h"

namespace kovrel {

class KeptLog final : public Link {
  public:
    explicit KeptLog(Link& link) : link_(link) {}

    void Send(std::string message) override { link_.Send(std::move(message)); }
    std::optional<std::string> Take() override;
    void Wait(unsigned milliseconds) override;
    bool Connected() const override { return link_.Connected(); }
    void Reconnect(const std::string& first) override { link_.Reconnect(first); }

    // The log kept so far comes again first, then what comes from the relay.
    void Rewind() { replayed_ = 0; }

  private:
    Link& link_;
    std::vector<std::string> log_;
    std::size_t replayed_ = 0;
};

} // namespace kovrel
