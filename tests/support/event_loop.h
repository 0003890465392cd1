// Running an event loop in a test until what it waits for has happened.
#pragma once

#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>

namespace kovrel {

// Runs io until done() holds; false when it still does not after guardMs (a guard against a hang,
// not a measure of speed).
inline bool RunUntil(boost::asio::io_context& io, const std::function<bool()>& done, int guardMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        io.restart();
        io.run_one_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kovrel
