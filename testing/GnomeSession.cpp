/*
 * Starts a private GNOME desktop in dependency order. Xvfb comes first, because the shell needs
 * its display number. Then a system bus and a session bus start, and their addresses go into the
 * shell's environment. Last, GNOME Shell starts in its own mount namespace. The constructor
 * returns only once the tray watcher owns its name on the session bus and the overview has been
 * dismissed. Input and screenshots go to the Xvfb through one xdotool or import run per call. The
 * destructor ends the four processes in reverse order and deletes the temporary folder.
 */
#include "testing/GnomeSession.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "testing/ChildProcess.h"
#include "testing/SessionTools.h"

namespace ventiq::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Debian's id of the AppIndicator extension.
const char* const trayExtension = "ubuntu-appindicators@ubuntu.com";

}  // namespace

GnomeSession::GnomeSession(int width, int height) {
    if (::geteuid() != 0) throw std::runtime_error("hiding logind's seats from the shell needs root");
    // Each lookup here is only for its throw, so a missing tool is named before anything starts;
    // the paths are looked up again where they are used.
    for (const char* program : {"gnome-shell", "Xvfb", "xdotool", "import", "unshare", "dbus-daemon", "dbus-send"})
        findProgram(program);
    if (!fs::exists("/usr/share/gnome-shell/extensions/" + std::string(trayExtension)))
        throw std::runtime_error("the AppIndicator extension is not installed");

    // The pid and a counter keep the folders of several sessions apart: the second session in
    // process 1234 uses ventiq-gnome-1234-2.
    static int count = 0;
    const fs::path root =
        fs::temp_directory_path() / ("ventiq-gnome-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    root_ = root.string();
    const fs::path settings = root / "home" / ".config" / "glib-2.0" / "settings";
    fs::create_directories(settings);
    fs::create_directories(root / "runtime");
    runtimeDir_ = (root / "runtime").string();
    // Only the owner may use the runtime folder, as XDG_RUNTIME_DIR requires.
    fs::permissions(runtimeDir_, fs::perms::owner_all);
    // The keyfile backend needs no settings daemon: the extension is on and
    // the welcome tour is taken as seen before the shell starts.
    std::ofstream(settings / "keyfile") << "[org/gnome/shell]\n"
                                        << "enabled-extensions=['" << trayExtension << "']\n"
                                        << "welcome-dialog-last-shown-version='999'\n";
    // The system bus listens in the session's root folder, the session bus in the runtime folder
    // next to the shell's Wayland socket.
    std::ofstream(root / "system.conf") << openBusConfig("system", (root / "system_bus").string());
    std::ofstream(root / "session.conf") << openBusConfig("session", runtimeDir_ + "/bus");

    // With -displayfd 1, Xvfb picks a free display itself and writes its number to standard
    // output, which is the pipe read below; a reply of 99 gives display_ ":99".
    xvfb_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {findProgram("Xvfb"), "-displayfd", "1", "-screen", "0",
         std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
        {},
        true,
        {}});
    const auto number = xvfb_->readLine(10s);
    if (!number || number->empty()) throw std::runtime_error("Xvfb did not report a display");
    display_ = ":" + *number;

    // dbus-daemon prints its address as the first output line once it listens; the child is stored
    // in the given member first, so it is still ended if a later step throws.
    const auto startBus = [](const fs::path& config, std::unique_ptr<ChildProcess>& bus) {
        bus = std::make_unique<ChildProcess>(ChildProcess::Options{
            {findProgram("dbus-daemon"), "--nofork", "--print-address", "--config-file=" + config.string()},
            {},
            true,
            {}});
        const auto address = bus->readLine(10s);
        if (!address || address->empty()) throw std::runtime_error("a private bus did not start");
        return *address;
    };
    // The system bus address goes only to the shell, while the session address is also handed out
    // by busAddress().
    const std::string systemBus = startBus(root / "system.conf", systemBus_);
    busAddress_ = startBus(root / "session.conf", sessionBus_);

    // sh runs inside the new mount namespace, so the tmpfs hides /run/systemd only from the shell,
    // and a failed mount ends it before exec. WAYLAND_DISPLAY is emptied so the nested shell
    // ignores any compositor in the test's environment.
    shell_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {findProgram("unshare"), "-m", "/bin/sh", "-c",
         "if [ -d /run/systemd ]; then mount -t tmpfs tmpfs /run/systemd || exit 1; fi; "
         "exec gnome-shell --nested --wayland --no-x11"},
        {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + runtimeDir_,
         "HOME=" + (root / "home").string(), "XDG_CONFIG_HOME=" + (root / "home" / ".config").string(),
         "GSETTINGS_BACKEND=keyfile", "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME",
         "MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(width) + "x" + std::to_string(height),
         "DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus},
        false,
        {}});
    // The watcher name appears only after the extension has loaded, so this also proves the tray
    // works; waitFor gives up as soon as the shell exits.
    if (!waitFor([&] { return busHasOwner(busAddress_, "org.kde.StatusNotifierWatcher"); }, 90s, shell_.get()))
        throw std::runtime_error("GNOME Shell or its tray extension did not come up");
    // The shell opens on the overview, which takes no keys while it
    // slides in; the desktop is behind it.
    waitFor([&] { return fs::exists(runtimeDir_ + "/wayland-0"); }, 10s, shell_.get());
    // The pointer is parked mid-screen and Escape sent after a fixed pause; the result of the
    // wayland-0 wait above does not stop this.
    movePointer(width / 2, height / 2);
    std::this_thread::sleep_for(3s);
    key("Escape");
}

GnomeSession::~GnomeSession() {
    // The shell goes first since it uses the buses and the display; each terminate waits its grace
    // time, then kills.
    if (shell_) shell_->terminate(5s);
    if (sessionBus_) sessionBus_->terminate(2s);
    if (systemBus_) systemBus_->terminate(2s);
    if (xvfb_) xvfb_->terminate(2s);
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, error);
}

std::vector<std::string> GnomeSession::appEnvironment() const {
    // DISPLAY is emptied so a Qt program cannot fall back to the Xvfb and must use the shell's
    // wayland-0 socket in the runtime folder.
    return {"XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland", "DISPLAY=",
            "XDG_CURRENT_DESKTOP=GNOME"};
}

std::optional<std::string> GnomeSession::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{findProgram("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    // click, movePointer and key discard this output and any failure.
    return runProgram(argv, {"DISPLAY=" + display_});
}

// With count 2, xdotool sends two clicks of button 1, 80 ms apart, after the pause.
void GnomeSession::click(int x, int y, int count) const {
    // The nested shell sees the pointer arrive a moment after the X server
    // moved it; a click sent at once would land where it was before.
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "click", "--repeat",
             std::to_string(count), "--delay", "80", "1"});
}

void GnomeSession::movePointer(int x, int y) const {
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

void GnomeSession::key(const std::string& name) const { xdotool({"key", name}); }

bool GnomeSession::screenshot(const std::string& path) const {
    // import grabs the whole root window of the Xvfb, which shows the nested shell; true when it
    // exited with status 0.
    return runProgram({findProgram("import"), "-window", "root", path}, {"DISPLAY=" + display_}).has_value();
}

}  // namespace ventiq::testing
