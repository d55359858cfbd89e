/*
 * Runs ventiq-smcsim as a child process. start builds its arguments and waits for the ready line
 * on its standard output. Only then does it connect a PlatformServicesClient to the platform
 * socket, through which every request goes. stop undoes this in reverse: it closes the client,
 * terminates the process, detaches a stale FUSE mount and removes the temporary folder. shared
 * keeps one instance per key alive for the rest of the process.
 */
#include "testing/SimProcess.h"

#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/PlatformServicesClient.h"
#include "testing/ChildProcess.h"

namespace ventiq::testing {

namespace {

std::string formatNumber(double value) {
    std::ostringstream out;
    // Seventeen significant digits let every double round-trip through text; 0.1 becomes
    // "0.10000000000000001".
    out.precision(17);
    out << value;
    return out.str();
}

bool isExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string SimProcess::findExecutable(const std::string& fallback) {
    // An empty VENTIQ_BIN_DIR counts as unset, and a folder without an executable simulator falls
    // through to the fallback.
    if (const char* dir = std::getenv("VENTIQ_BIN_DIR"); dir && *dir) {
        const std::string candidate = std::string(dir) + "/ventiq-smcsim";
        if (isExecutable(candidate)) return candidate;
    }
    return isExecutable(fallback) ? fallback : std::string{};
}

std::string SimProcess::hwmonUnavailableReason() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return std::string("/dev/fuse is not usable here (") + std::strerror(errno) + ")";
    // A process that is not root can mount FUSE only through the fusermount3 helper.
    if (::geteuid() != 0 && ::access("/usr/bin/fusermount3", X_OK) != 0)
        return "mounting FUSE needs root or fusermount3";
    return {};
}

SimProcess::SimProcess() : SimProcess(Options{}) {}

SimProcess::SimProcess(Options options) {
    try {
        // A throwing constructor runs no destructor, so whatever start created before the throw
        // (folder, process, mount) is cleaned up here.
        start(options);
    } catch (...) {
        stop();
        throw;
    }
}

SimProcess::~SimProcess() { stop(); }

SimProcess& SimProcess::shared(const std::string& machine, const std::string& executable, bool hwmon) {
    // The map lives until the process exits. Its key is the machine, plus " hwmon" when asked, so
    // "m5" and "m5 hwmon" are two simulators. executable matters only on the call that creates an
    // entry.
    static std::map<std::string, std::unique_ptr<SimProcess>> running;
    auto& sim = running[machine + (hwmon ? " hwmon" : "")];
    if (!sim) {
        Options options;
        options.machine = machine;
        options.executable = executable;
        if (hwmon) options.hwmon = Hwmon{};
        // If construction throws, the entry stays null and the next call for the key tries again.
        sim = std::make_unique<SimProcess>(options);
    }
    return *sim;
}

void SimProcess::start(const Options& options) {
    const std::string exe = findExecutable(options.executable);
    if (exe.empty()) throw std::runtime_error("ventiq-smcsim not found (set VENTIQ_BIN_DIR)");

    // Short paths: a Unix socket path must fit in 108 bytes.
    char dirTemplate[] = "/tmp/ventiq-sim-XXXXXX";
    // mkdtemp replaces the X's in place, so dirTemplate then holds the created path.
    if (!::mkdtemp(dirTemplate)) throw std::runtime_error("cannot create a temporary directory");
    directory_ = dirTemplate;
    smcPath_ = directory_ + "/smc.sock";
    platformPath_ = directory_ + "/platform.sock";

    std::vector<std::string> args{exe, "--machine", options.machine, "--smc", smcPath_, "--platform", platformPath_};
    if (options.timeScale) {
        args.push_back("--time-scale");
        args.push_back(formatNumber(*options.timeScale));
    }
    if (options.seed) {
        args.push_back("--seed");
        args.push_back(std::to_string(*options.seed));
    }
    if (const auto& hwmon = options.hwmon) {
        sysfsRoot_ = hwmon->root.empty() ? directory_ + "/sys" : hwmon->root;
        args.insert(args.end(), {"--hwmon", sysfsRoot_, "--hwmon-number", std::to_string(hwmon->number),
                                 "--fan-control", hwmon->fanControl ? "1" : "0"});
        if (!hwmon->driver.empty()) args.insert(args.end(), {"--driver", hwmon->driver});
    }
    // Extra arguments come last, after all generated ones.
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    process_ = std::make_unique<ChildProcess>(ChildProcess::Options{args, {}, true, {}});

    // When no first line arrives within startTimeout, a 1 s wait tells a simulator that exited
    // from one that hangs.
    const auto line = process_->readLine(options.startTimeout);
    if (!line) {
        throw std::runtime_error(process_->wait(std::chrono::seconds(1)) ? "ventiq-smcsim exited before it was ready"
                                                                        : "ventiq-smcsim did not report ready");
    }
    readyLine_ = *line;
    // Any first line without " ready " counts as a failed start, and the constructor's catch
    // cleans up.
    if (readyLine_.find(" ready ") == std::string::npos)
        throw std::runtime_error("unexpected first line from ventiq-smcsim: " + readyLine_);
    // The client connects only after the ready line, when the platform socket is listening.
    client_ = std::make_unique<PlatformServicesClient>(platformPath_);
}

pid_t SimProcess::pid() const { return process_ ? process_->pid() : -1; }

bool SimProcess::running() { return process_ && process_->running(); }

// False without a process, and also on a nonzero status or a signal, which terminate reports as a
// negative number.
bool SimProcess::terminate() { return process_ && process_->terminate(std::chrono::seconds(3)) == 0; }

void SimProcess::stop() {
    // The client is closed before the process is terminated.
    client_.reset();
    if (process_) process_->terminate(std::chrono::seconds(3));
    process_.reset();
    // A simulator that had to be killed leaves its mount behind; nothing may
    // walk into it, the removal below included.
    if (!sysfsRoot_.empty()) {
        constexpr long fuseMagic = 0x65735546;
        struct statfs fs {};
        // statfs failing with ENOTCONN marks a FUSE mount whose server is gone; a live mount is
        // recognised by its filesystem type. MNT_DETACH unmounts even while the mount is busy.
        const bool dead = ::statfs(sysfsRoot_.c_str(), &fs) != 0 && errno == ENOTCONN;
        if (dead || fs.f_type == fuseMagic) ::umount2(sysfsRoot_.c_str(), MNT_DETACH);
    }
    if (!directory_.empty()) {
        std::error_code ec;
        // Removal errors are ignored so stop never throws.
        std::filesystem::remove_all(directory_, ec);
    }
}

// setenv with overwrite 1 replaces earlier values, and the change applies to the whole process, so
// the last simulator exported wins.
void SimProcess::exportEnvironment() const {
    ::setenv("VENTIQ_SMC_DEVICE", smcPath_.c_str(), 1);
    ::setenv("VENTIQ_PLATFORM_SOCKET", platformPath_.c_str(), 1);
}

std::optional<nlohmann::json> SimProcess::request(const nlohmann::json& message) const {
    return client_->request(message);
}

std::optional<nlohmann::json> SimProcess::state() const { return request({{"op", "state"}}); }

// Each setter sends one op message and reports only whether a reply came.
bool SimProcess::setLoad(double load) const { return request({{"op", "set"}, {"load", load}}).has_value(); }

bool SimProcess::setAmbient(double celsius) const {
    return request({{"op", "set"}, {"ambient", celsius}}).has_value();
}

bool SimProcess::faultKey(const std::string& key, const std::string& mode, std::optional<double> value) const {
    nlohmann::json message{{"op", "fault"}, {"key", key}, {"mode", mode}};
    // The value field is sent only when one is given, as mode "value" needs.
    if (value) message["value"] = *value;
    return request(message).has_value();
}

bool SimProcess::faultFan(int fan, const std::string& mode) const {
    return request({{"op", "fault"}, {"fan", fan}, {"mode", mode}}).has_value();
}

bool SimProcess::clear() const { return request({{"op", "clear"}}).has_value(); }

}  // namespace ventiq::testing
