#pragma once
// Which SMC the programs talk to: the simulated machine's socket when
// VENTIQ_SMC_DEVICE names one, else a Mac's SMC driver found under the sysfs
// root, else the default socket. The caller reads the environment and passes
// it in; nothing here looks at the process environment.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "hwmon/HwmonDevice.h"
#include "smc/SMCConnection.h"

namespace ventiq {

class Environment;

struct SMCBackendConfig {
    std::optional<std::string> smcDevice;                    // VENTIQ_SMC_DEVICE
    std::filesystem::path sysfsRoot = "/sys";                // VENTIQ_SYSFS_ROOT
    std::filesystem::path stateDir = defaultStateDir;        // VENTIQ_HWMON_STATE_DIR
    std::string defaultSocket = "/run/ventiq/smc.sock";

    // The record of fans the helper forced; the service manager creates it.
    static constexpr const char* defaultStateDir = "/run/com.quillmoor.ventiq.helper";

    static SMCBackendConfig fromEnvironment(const Environment& env);
};

// The first hwmon device under the root whose driver the backend speaks.
std::optional<HwmonDevice> findSupportedHwmon(const SysfsRoot& root);

// Opens the selected SMC. Throws SMCError as SMCConnection does: noService
// when nothing is there, openFailed when a socket cannot be connected.
std::unique_ptr<SMCConnection> openSMCBackend(const SMCBackendConfig& config);

// One line for logs: which backend the configuration selects and why.
std::string describeSMCBackend(const SMCBackendConfig& config);

}  // namespace ventiq
