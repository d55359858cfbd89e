#pragma once
// Starts the simulated machine (ventiq-smcsim) for an integration test, on
// sockets in a private temporary directory, and stops it again.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ventiq {
class PlatformServicesClient;
}

namespace ventiq::testing {

class ChildProcess;

class SimProcess {
public:
    // The machine's kernel driver and sysfs, served through FUSE.
    struct Hwmon {
        // "macsmc" or "applesmc"; empty: the profile's own.
        std::string driver;
        // Empty: "sys" in the simulator's temporary directory.
        std::string root;
        int number = 3;
        // macsmc_hwmon's fan_control parameter at start.
        bool fanControl = true;
    };

    struct Options {
        // A built-in machine name (m5max, m5, mac17-5, generic, onefan, fanless,
        // and for Options::hwmon j314s, j314s-nocpu, mbp151)
        // or a path to a profile file.
        std::string machine = "m5max";
        std::optional<double> timeScale;
        std::optional<uint64_t> seed;
        // Used when $VENTIQ_BIN_DIR does not hold ventiq-smcsim.
        std::string executable;
        std::vector<std::string> extraArgs;
        std::optional<Hwmon> hwmon;
        std::chrono::milliseconds startTimeout{10000};
    };

    // Throws std::runtime_error when the simulator cannot be found, does not
    // start, or does not report ready within the time-out.
    SimProcess();
    explicit SimProcess(Options options);
    // Terminates and reaps the process and removes the temporary directory.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // One simulator per machine (and per socket or hwmon mode) for the whole
    // process, started on first use: benchmarks measure reads, and starting a
    // simulator costs far more than anything they time.
    static SimProcess& shared(const std::string& machine, const std::string& executable, bool hwmon = false);

    const std::string& smcPath() const { return smcPath_; }
    const std::string& platformPath() const { return platformPath_; }
    const std::string& directory() const { return directory_; }
    const std::string& readyLine() const { return readyLine_; }
    // The root of the served sysfs tree; empty without Options::hwmon.
    const std::string& sysfsRoot() const { return sysfsRoot_; }
    pid_t pid() const;

    // Points VENTIQ_SMC_DEVICE and VENTIQ_PLATFORM_SOCKET of this process (and
    // of every child it starts later) at this simulator.
    void exportEnvironment() const;

    PlatformServicesClient& platform() const { return *client_; }
    // One request on the platform socket; absent on error replies.
    std::optional<nlohmann::json> request(const nlohmann::json& message) const;
    std::optional<nlohmann::json> state() const;
    bool setLoad(double load) const;
    bool setAmbient(double celsius) const;
    // mode: "missing", "nan" or "value" (with value).
    bool faultKey(const std::string& key, const std::string& mode, std::optional<double> value = std::nullopt) const;
    // mode: "stuck" or "ignore-target".
    bool faultFan(int fan, const std::string& mode) const;
    bool clear() const;

    // Sends SIGTERM and waits; true when it exited with status 0.
    bool terminate();
    // Whether the process is still running (reaps it if it has ended).
    bool running();

    // $VENTIQ_BIN_DIR/ventiq-smcsim, else the fallback, else empty.
    static std::string findExecutable(const std::string& fallback = {});
    // Empty when this process can run the simulator with Options::hwmon,
    // else why not (for a test to report as its reason to skip).
    static std::string hwmonUnavailableReason();

private:
    void start(const Options& options);
    void stop();

    std::string directory_;
    std::string smcPath_;
    std::string platformPath_;
    std::string readyLine_;
    std::string sysfsRoot_;
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<PlatformServicesClient> client_;
};

}  // namespace ventiq::testing
