// A host over the current one that calls the test whenever the program stands at a wait point whose
// label differs from the one before, so that the test can look at the records and the screen then.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/host.h"
#include "support/forwarding_host.h"
#include "support/replay_runner.h"

namespace kovrel {

using LabelHook = std::function<void(const std::string&)>;

class LabelWatcher final : public ForwardingHost {
  public:
    LabelWatcher(Host& inner, std::vector<std::string>& labels, LabelHook onLabel)
        : ForwardingHost(inner), labels_(labels), onLabel_(std::move(onLabel)) {}
    void WaitPoint(std::string_view label) override {
        if (label != last_) {
            last_ = std::string(label);
            labels_.push_back(Utf8FromCp437(last_));
            onLabel_(labels_.back());
        }
        ForwardingHost::WaitPoint(label);
    }

  private:
    std::vector<std::string>& labels_;
    LabelHook onLabel_;
    std::string last_;
};

// Runs body under a LabelWatcher; labels (UTF-8, one per change) are kept even when body throws.
template <typename Body> auto WatchLabels(std::vector<std::string>& labels, LabelHook onLabel, Body body) {
    LabelWatcher watcher(CurrentHost(), labels, std::move(onLabel));
    return UnderHost(watcher, body);
}

struct WatchedGame {
    int status = -1;
    std::vector<std::string> labels; // UTF-8, one per change
};

// The whole game under the script, as RunReplay runs it, watched at every new wait point.
WatchedGame RunWatchedGame(std::string_view script, const LabelHook& onLabel,
                           const ReplayOptions& options = {});

} // namespace kovrel
