#pragma once
#include <functional>

namespace ventiq {

class HistoryStore;
class NotificationCenter;
class WallClock;

// What the History window needs from the application, filled in once; tests
// fill it with a store of their own.
struct HistoryWindowContext {
    const HistoryStore* store = nullptr;
    const WallClock* clock = nullptr;
    // Told of every update, so the open window follows the record.
    NotificationCenter* notifications = nullptr;
    // Whether temperatures are shown in degrees Fahrenheit; Celsius when unset.
    std::function<bool()> fahrenheit;
};

}  // namespace ventiq
