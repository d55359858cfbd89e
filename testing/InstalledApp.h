#pragma once
// A program placed at the installed application's path,
// /Applications/Tavrinel.app/Contents/MacOS/Ventiq, for a test that needs the
// production helper to admit it. The path is the same for every test on the
// machine, so the placement holds an exclusive lock for its whole life and
// never replaces a program someone else put there.
#include <filesystem>
#include <string>

namespace ventiq::testing {

class InstalledApp {
public:
    static constexpr const char* path = "/Applications/Tavrinel.app/Contents/MacOS/Ventiq";

    // Waits for the lock, then copies program to the path. When the path
    // already holds a different program, nothing is copied and skipReason()
    // says why.
    explicit InstalledApp(const std::filesystem::path& program);
    // Removes what it placed (and the folders it made), then unlocks.
    ~InstalledApp();
    InstalledApp(const InstalledApp&) = delete;
    InstalledApp& operator=(const InstalledApp&) = delete;

    // Empty when the program is in place.
    const std::string& skipReason() const { return skipReason_; }

private:
    int lock_ = -1;
    std::filesystem::path madeFrom_;  // the outermost folder this object created, if any
    bool placed_ = false;
    std::string skipReason_;
};

}  // namespace ventiq::testing
