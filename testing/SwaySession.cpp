/*
 * Starts a private headless sway desktop for tests and drives it through swaymsg. The constructor
 * runs in a fixed order: it finds or adds the desktop user, lays out a temporary root with runtime
 * and config folders owned by that user, starts a session bus and reads its address, starts sway
 * as that user and waits for its sockets, then starts wayvnc and waits for a seat capability, and
 * finally waybar when asked. userEnvironment is built from the fields the earlier steps fill in,
 * so the steps cannot be reordered. The destructor stops the children in reverse start order and
 * removes the root.
 */
#include "testing/SwaySession.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "testing/ChildProcess.h"
#include "testing/SessionTools.h"

namespace ventiq::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Name of the system account the desktop runs as; desktopUser looks it up and adds it when absent.
const char* const testUser = "ventiq-desktop";

// The desktop's user, made once per machine; the lock keeps two tests that
// start together from both adding it.
uid_t desktopUser() {
    // Checked first, so a run without root fails before any account is looked up or added.
    if (::geteuid() != 0) throw std::runtime_error("running the desktop as its test user needs root");
    // An account left by an earlier run is reused without taking the lock.
    if (const passwd* pw = ::getpwnam(testUser)) return pw->pw_uid;
    // When the lock file cannot be opened the code carries on without locking; flock blocks until
    // another holder closes its descriptor.
    const int lock = ::open("/run/lock/ventiq-desktop-user.lock", O_CREAT | O_RDWR, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    // Looked up again under the lock, as another process may have added the account while this one
    // waited.
    if (!::getpwnam(testUser)) {
        ChildProcess add(ChildProcess::Options{
            {findProgram("useradd"), "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
             "/usr/sbin/nologin", testUser},
            {},
            true,
            {}});
        // The outcome of useradd is not inspected here; the lookup after the lock decides success.
        add.wait(20s);
    }
    // Closing the descriptor releases the flock.
    if (lock >= 0) ::close(lock);
    const passwd* pw = ::getpwnam(testUser);
    if (!pw) throw std::runtime_error(std::string("could not create the test user ") + testUser);
    return pw->pw_uid;
}

// A loopback port nobody listens on right now.
int freePort() {
    // Binding to port 0 makes the kernel choose an unused port, which getsockname reads back; the
    // socket is closed before returning, leaving the port for wayvnc to bind.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Stays 0 when socket, bind or getsockname fails, and the kernel never assigns port 0, so 0
    // marks failure.
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    if (port == 0) throw std::runtime_error("no free loopback port for wayvnc");
    return port;
}

// Returns the full path of the first entry, in the iterator's order, whose name has both prefix
// and suffix and does not end in .lock. The error_code overload makes a missing folder yield
// nullopt instead of throwing. Example: prefix "wayland-" with an empty suffix matches wayland-1
// but not wayland-1.lock.
std::optional<std::string> entryStartingWith(const fs::path& dir, const std::string& prefix, const std::string& suffix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix) && !name.ends_with(".lock")) return entry.path().string();
    }
    return std::nullopt;
}

// A bar holding only the tray, in one flat colour, so that the item is the
// only thing drawn in it.
const char* const barConfig = R"({
  "layer": "top", "position": "top", "height": 30,
  "modules-left": [], "modules-center": [], "modules-right": ["tray"],
  "tray": {"icon-size": 22, "spacing": 8}
})";
const char* const barStyle = R"(* { border: none; border-radius: 0; min-height: 0; font-family: sans-serif; font-size: 13px; }
window#waybar { background: #202024; }
#tray { padding: 0 8px; }
)";

}  // namespace

SwaySession::SwaySession(bool withBar, int width, int height) {
    // Every program is looked up before any folder or process exists, so a missing one is met
    // first.
    for (const char* program : {"sway", "waybar", "wayvnc", "grim", "swaymsg", "dbus-daemon", "dbus-send"})
        findProgram(program);
    uid_ = desktopUser();
    const passwd* pw = ::getpwuid(uid_);
    // Falls back to the uid as the group when the account entry cannot be read.
    const gid_t gid = pw ? pw->pw_gid : uid_;

    // The desktop's user must reach its files, so they live in a folder of
    // the user's rather than in the test's own.
    static int count = 0;
    // The pid and a per-process counter keep names apart across concurrent test processes and
    // across sessions within one process.
    const fs::path root =
        fs::temp_directory_path() / ("ventiq-sway-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    root_ = root.string();
    fs::create_directories(root / "runtime");
    fs::create_directories(root / "config" / "waybar");
    fs::create_directories(root / "config" / "sway");
    runtimeDir_ = (root / "runtime").string();
    // An XDG runtime folder must be 0700 and owned by its user; the chown below supplies the
    // owner.
    fs::permissions(runtimeDir_, fs::perms::owner_all);
    std::ofstream(root / "config" / "waybar" / "config") << barConfig;
    std::ofstream(root / "config" / "waybar" / "style.css") << barStyle;
    // One headless output at the origin, so sway's layout coordinates equal the pixel coordinates
    // given to click and movePointer.
    std::ofstream(root / "config" / "sway" / "config")
        << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n"
        << "xwayland disable\n"
        << "default_border none\n"
        << "default_floating_border none\n"
        << "focus_follows_mouse no\n";
    std::ofstream(root / "bus.conf") << openBusConfig("session", runtimeDir_ + "/bus");
    // The files were created by this root process, so everything under root, then root itself, is
    // handed to the desktop user.
    for (const auto& entry : fs::recursive_directory_iterator(root)) ::chown(entry.path().c_str(), uid_, gid);
    ::chown(root.c_str(), uid_, gid);

    // The bus runs under the test's own identity; --print-address makes it write its address as
    // the first line of output, read below.
    bus_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {findProgram("dbus-daemon"), "--nofork", "--print-address", "--config-file=" + (root / "bus.conf").string()},
        {},
        true,
        {}});
    const auto address = bus_->readLine(10s);
    if (!address || address->empty()) throw std::runtime_error("the desktop's session bus did not start");
    busAddress_ = *address;

    sway_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {findProgram("sway"), "-c", (root / "config" / "sway" / "config").string()},
        [&] {
            // At this point waylandDisplay_ is still empty, so both entries leave WAYLAND_DISPLAY
            // blank for sway itself.
            std::vector<std::string> env = userEnvironment();
            env.insert(env.end(), {"WAYLAND_DISPLAY=", "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                   "WLR_LIBINPUT_NO_DEVICES=1", "WLR_HEADLESS_OUTPUTS=1"});
            return env;
        }(),
        false,
        uid_});
    // Polls until both the Wayland socket and the IPC socket appear in the runtime folder, storing
    // each path as soon as it is seen.
    if (!waitFor(
            [&] {
                const auto display = entryStartingWith(runtimeDir_, "wayland-", "");
                const auto ipc = entryStartingWith(runtimeDir_, "sway-ipc.", ".sock");
                if (display) waylandDisplay_ = *display;
                if (ipc) swaySocket_ = *ipc;
                return display && ipc;
            },
            20s, sway_.get()))
        throw std::runtime_error("sway did not start (headless, pixman)");

    // Started only after waylandDisplay_ is known, so userEnvironment points wayvnc at this sway.
    vnc_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {findProgram("wayvnc"), "127.0.0.1", std::to_string(freePort())}, userEnvironment(), false, uid_});
    // A seat gets its pointer from wayvnc's virtual one.
    if (!waitFor(
            [&] {
                const auto seats = swaymsg({"-t", "get_seats"});
                if (!seats) return false;
                // A seat object without a capabilities field counts as 0; the wait ends at the
                // first seat whose value has its lowest bit set.
                for (const auto& seat : nlohmann::json::parse(*seats, nullptr, false))
                    if (seat.is_object() && (seat.value("capabilities", 0) & 1)) return true;
                return false;
            },
            15s, vnc_.get()))
        throw std::runtime_error("wayvnc gave the seat no pointer");

    if (withBar) startBar();
}

// Relies on root_, uid_ and busAddress_ from the constructor; the tray counts as up once the
// StatusNotifierWatcher name has an owner on the private bus.
void SwaySession::startBar() {
    bar_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {findProgram("waybar"), "-c", (fs::path(root_) / "config" / "waybar" / "config").string(), "-s",
         (fs::path(root_) / "config" / "waybar" / "style.css").string()},
        userEnvironment(),
        false,
        uid_});
    if (!waitFor([&] { return busHasOwner(busAddress_, "org.kde.StatusNotifierWatcher"); }, 20s, bar_.get()))
        throw std::runtime_error("waybar's tray did not come up");
}

// Children stop in the reverse of their start order; the error_code keeps remove_all from throwing
// out of the destructor.
SwaySession::~SwaySession() {
    if (bar_) bar_->terminate(2s);
    if (vnc_) vnc_->terminate(2s);
    if (sway_) sway_->terminate(3s);
    if (bus_) bus_->terminate(2s);
    std::error_code error;
    fs::remove_all(root_, error);
}

// HOME is the runtime folder and XDG_CONFIG_HOME the config folder beside it, where the sway and
// waybar files were written; DISPLAY is emptied so nothing reaches for an X server.
std::vector<std::string> SwaySession::userEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY=" + waylandDisplay_,
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "DISPLAY=", "HOME=" + fs::path(runtimeDir_).string(),
            "XDG_CONFIG_HOME=" + (fs::path(runtimeDir_).parent_path() / "config").string()};
}

// No bus address or HOME here; QT_QPA_PLATFORM selects Qt's Wayland plugin.
std::vector<std::string> SwaySession::appEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY=" + waylandDisplay_, "QT_QPA_PLATFORM=wayland",
            "DISPLAY="};
}

std::optional<std::string> SwaySession::swaymsg(const std::vector<std::string>& args) const {
    // -s addresses this sway's IPC socket rather than any SWAYSOCK the caller has.
    std::vector<std::string> argv{findProgram("swaymsg"), "-s", swaySocket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, {});
}

// Depth-first walk over tiled and floating children collecting every visible node owned by pid; an
// empty list when swaymsg fails.
std::vector<SwaySession::Window> SwaySession::windows(pid_t pid) const {
    std::vector<Window> found;
    const auto tree = swaymsg({"-t", "get_tree"});
    if (!tree) return found;
    std::function<void(const nlohmann::json&)> visit = [&](const nlohmann::json& node) {
        // value() with defaults means nodes lacking pid or visible never match.
        if (node.value("pid", -1) == pid && node.value("visible", false)) {
            // The container's place on the output, the window's within it.
            const auto& r = node["rect"];
            const auto& w = node["window_rect"];
            // Example: a container at rect x 100 holding a window at window_rect x 2 gives an
            // output x of 102.
            found.push_back({r.value("x", 0) + w.value("x", 0), r.value("y", 0) + w.value("y", 0),
                             w.value("width", 0), w.value("height", 0), node.value("focused", false)});
        }
        for (const char* children : {"nodes", "floating_nodes"})
            if (node.contains(children))
                for (const auto& child : node[children]) visit(child);
    };
    visit(nlohmann::json::parse(*tree, nullptr, false));
    return found;
}

void SwaySession::movePointer(int x, int y) const {
    // Absolute layout coordinates, which equal output pixels since the only output sits at 0 0.
    swaymsg({"seat", "seat0", "cursor", "set", std::to_string(x), std::to_string(y)});
}

void SwaySession::click(int x, int y, int button) const {
    // Example: button 3 becomes "button3"; press and release are separate swaymsg calls with no
    // wait between them.
    const std::string name = "button" + std::to_string(button);
    movePointer(x, y);
    swaymsg({"seat", "seat0", "cursor", "press", name});
    swaymsg({"seat", "seat0", "cursor", "release", name});
}

bool SwaySession::screenshot(const std::string& path) const {
    // grim needs the runtime folder and display from userEnvironment; true when runProgram
    // produced output.
    return runProgram({findProgram("grim"), path}, userEnvironment()).has_value();
}

}  // namespace ventiq::testing
