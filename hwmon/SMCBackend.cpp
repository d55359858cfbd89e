/*
 * Chooses the SMC the programs talk to and opens or describes it. fromEnvironment fills the
 * configuration from three variables, and openSMCBackend and describeSMCBackend then follow the
 * same order: an explicit device socket, then the first supported hwmon device under the sysfs
 * root, then the default socket. Each of the two calls findSupportedHwmon on its own, so each
 * scans the tree when it is called.
 */
#include "hwmon/SMCBackend.h"

#include "hwmon/HwmonSMC.h"
#include "platform/Environment.h"

namespace ventiq {

SMCBackendConfig SMCBackendConfig::fromEnvironment(const Environment& env) {
    SMCBackendConfig config;
    // A variable that is set but empty counts as unset, so the default value stays.
    if (auto device = env.get("VENTIQ_SMC_DEVICE"); device && !device->empty()) config.smcDevice = std::move(*device);
    if (auto root = env.get("VENTIQ_SYSFS_ROOT"); root && !root->empty()) config.sysfsRoot = *root;
    if (auto dir = env.get("VENTIQ_HWMON_STATE_DIR"); dir && !dir->empty()) config.stateDir = *dir;
    return config;
}

std::optional<HwmonDevice> findSupportedHwmon(const SysfsRoot& root) {
    // The order discoverHwmon gives decides which device wins when more than one is supported; the
    // first match is returned.
    for (auto& device : discoverHwmon(root))
        if (HwmonSMC::kindOf(device.name)) return device;
    return std::nullopt;
}

std::unique_ptr<SMCConnection> openSMCBackend(const SMCBackendConfig& config) {
    if (config.smcDevice) return std::make_unique<SMCConnection>(*config.smcDevice);
    const SysfsRoot root(config.sysfsRoot);
    if (auto device = findSupportedHwmon(root)) {
        // The lambda copies the shared_ptr, so the driver lives as long as the SMCConnection that
        // holds the lambda.
        auto driver = std::make_shared<HwmonSMC>(root, std::move(*device), config.stateDir);
        return std::make_unique<SMCConnection>([driver](const SMCKeyDataT& in) { return driver->call(in); });
    }
    // Reached both when no hwmon device is found and when none of them has a supported driver.
    return std::make_unique<SMCConnection>(config.defaultSocket);
}

std::string describeSMCBackend(const SMCBackendConfig& config) {
    if (config.smcDevice) return "simulated machine at " + *config.smcDevice;
    if (auto device = findSupportedHwmon(SysfsRoot(config.sysfsRoot)))
        return device->name + " at " + (config.sysfsRoot / device->device).string();
    return "SMC socket " + config.defaultSocket;
}

}  // namespace ventiq
