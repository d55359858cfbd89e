#pragma once
// A private Wayland desktop for real-window tests: headless sway (software
// rendering) with waybar as the StatusNotifierItem tray host, on a session
// bus of its own, and wayvnc on the loopback so that the headless seat has a
// pointer to click with. sway refuses to run as root, so the desktop runs as
// a dedicated test user, made on first use; the programs under test may run
// as root, as the bus and the runtime folder admit both. Everything started
// here is ended by the destructor.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ventiq::testing {

class ChildProcess;

class SwaySession {
public:
    struct Window {
        int x = 0, y = 0, width = 0, height = 0;
        bool focused = false;
    };

    // Throws std::runtime_error, saying what is missing, when the desktop
    // cannot be started. Its configurations and runtime folder are in a
    // temporary folder of its own, removed at the end.
    // Without withBar the tray comes only with startBar(), as a panel that
    // loses the race against an autostarted program.
    explicit SwaySession(bool withBar = true, int width = 1280, int height = 800);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const std::string& busAddress() const { return busAddress_; }
    // Starts waybar and waits for its tray; throws when it does not come up.
    void startBar();
    // The entries a Qt program needs to show its windows here.
    std::vector<std::string> appEnvironment() const;

    // The shown windows of a process, from sway's tree.
    std::vector<Window> windows(pid_t pid) const;
    // Moves the seat's pointer there and clicks (1 left, 3 right button).
    void click(int x, int y, int button = 1) const;
    void movePointer(int x, int y) const;
    // The whole output as PNG.
    bool screenshot(const std::string& path) const;

private:
    std::optional<std::string> swaymsg(const std::vector<std::string>& args) const;
    std::vector<std::string> userEnvironment() const;

    std::string root_;
    std::string runtimeDir_;
    std::string busAddress_;
    std::string waylandDisplay_;
    std::string swaySocket_;
    uid_t uid_ = 0;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> sway_;
    std::unique_ptr<ChildProcess> vnc_;
    std::unique_ptr<ChildProcess> bar_;
};

}  // namespace ventiq::testing
