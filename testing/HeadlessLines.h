#pragma once
// Reading `Ventiq --headless --json` and the simulated machine's fans in the
// end-to-end tests.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "testing/ChildProcess.h"
#include "testing/SimProcess.h"

namespace ventiq::testing {

// The first state line that satisfies pred; fails the test (with context
// after the last line) and returns null when none comes in time. Every line
// read is appended to seen when one is given.
inline nlohmann::json waitStateLine(ChildProcess& app, const std::function<bool(const nlohmann::json&)>& pred,
                                    std::chrono::milliseconds timeout, const std::string& what,
                                    std::vector<nlohmann::json>* seen = nullptr, const std::string& context = {}) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    nlohmann::json last;
    while (Clock::now() < deadline) {
        auto line = app.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        last = nlohmann::json::parse(*line);
        if (seen) seen->push_back(last);
        if (pred(last)) return last;
    }
    ADD_FAILURE() << "no state line with " << what << "; last: " << last.dump() << context;
    return nullptr;
}

// Waits until the simulator's fans satisfy pred; true when they did.
inline bool waitSimFans(const SimProcess& sim, const std::function<bool(const nlohmann::json& fans)>& pred,
                        std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (auto state = sim.state(); state && pred((*state)["fans"])) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace ventiq::testing
