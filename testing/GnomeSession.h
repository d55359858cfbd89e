#pragma once
// A private GNOME desktop for real-window tests: GNOME Shell as a nested
// Wayland compositor in a window of its own Xvfb, with the AppIndicator
// extension as the tray, on private session and system buses. The shell
// must not find logind's seats, so it runs in a mount namespace of its own
// with an empty /run/systemd (needs root). Clicks and screenshots go through
// the Xvfb. Everything started here is ended by the destructor.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ventiq::testing {

class ChildProcess;

class GnomeSession {
public:
    // Throws std::runtime_error, saying what is missing, when the desktop
    // cannot be started. The shell takes tens of seconds on two cores. Its
    // files are in a temporary folder of its own, removed at the end.
    explicit GnomeSession(int width = 1280, int height = 800);
    ~GnomeSession();
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;

    const std::string& busAddress() const { return busAddress_; }
    // The entries a Qt program needs to show its windows in the shell.
    std::vector<std::string> appEnvironment() const;

    // Clicks, count times in a row as a double click does.
    void click(int x, int y, int count = 1) const;
    void movePointer(int x, int y) const;
    void key(const std::string& name) const;
    bool screenshot(const std::string& path) const;

private:
    std::optional<std::string> xdotool(const std::vector<std::string>& args) const;

    std::string root_;
    std::string display_;
    std::string runtimeDir_;
    std::string busAddress_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> systemBus_;
    std::unique_ptr<ChildProcess> sessionBus_;
    std::unique_ptr<ChildProcess> shell_;
};

}  // namespace ventiq::testing
