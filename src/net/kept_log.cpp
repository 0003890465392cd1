/*
 * Passes a link's messages on and keeps those starting with "log ", which Take gives again after
 * Rewind before it asks the link.
 */
#include "net/kept_log.h"

namespace kovrel {

std::optional<std::string> KeptLog::Take() {
    if (replayed_ < log_.size()) return log_[replayed_++];
    std::optional<std::string> message = link_.Take();
    if (message && message->starts_with("log ")) {
        log_.push_back(*message);
        // This message is being handed out now, so it must not come again before a Rewind.
        replayed_ = log_.size();
    }
    return message;
}

void KeptLog::Wait(unsigned milliseconds) {
    if (replayed_ < log_.size()) return;
    link_.Wait(milliseconds);
}

} // namespace kovrel
