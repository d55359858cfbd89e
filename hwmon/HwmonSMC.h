#pragma once
// An SMC driver for SMCConnection that answers the 80-byte call records from
// the files of one hwmon device of a Mac: macsmc_hwmon (Apple silicon) or
// applesmc (Intel). The layers above see the keys they read today:
//   FNum (ui8), F<n>Ac/Mn/Mx/Tg (flt, rpm), F<n>Md (ui8, 1 forced / 0 automatic),
//   and every temperature, power, voltage and current the device names (flt,
//   in degrees C, W, V, A), under its SMC key.
// Writes reach only F<n>Md and F<n>Tg, and only within the fan's [min, max]
// as the driver reports it at the moment of the write.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hwmon/ForcedFanStore.h"
#include "hwmon/HwmonDevice.h"
#include "hwmon/SysfsRoot.h"
#include "smc/SMCKeyDataT.h"

namespace ventiq {

class HwmonSMC {
public:
    enum class Kind { macsmc, applesmc };

    // The driver behind an hwmon name, if it is one this backend speaks.
    static std::optional<Kind> kindOf(const std::string& hwmonName);

    // Reads the device's files (and, for macsmc_hwmon, its device-tree nodes)
    // once to learn its keys; stateDir holds the record of forced macsmc fans.
    HwmonSMC(SysfsRoot root, HwmonDevice device, std::filesystem::path stateDir);

    // One driver call: key info, read, write or key by index.
    SMCKeyDataT call(const SMCKeyDataT& in);

    Kind kind() const { return kind_; }
    const HwmonDevice& device() const { return device_; }
    // The keys, in the order the key-by-index command gives them.
    std::vector<std::string> keys() const;

    // The device's device-tree node (relative to the root) and its entries.
    struct DtFolder {
        std::filesystem::path node;
        std::vector<std::string> names;
    };

private:
    enum class Role : uint8_t { fanCount, actual, minimum, maximum, target, mode, sensor };
    struct Key {
        Role role;
        int fan = -1;             // fan index for the fan roles
        std::string file;         // attribute file name for actual/min/max/target/sensor
        double scale = 1.0;       // file value times scale = the value the key reads
        std::optional<SysfsPath> path;  // the file, checked once (again after a re-discovery)
    };

    void learnKeys();
    void preparePaths();
    void learnFans(const std::vector<std::string>& names, const std::optional<DtFolder>& dt);
    void learnSensors(const std::vector<std::string>& names, const std::optional<DtFolder>& dt);
    uint8_t read(const Key& key, SMCKeyDataT& out);
    uint8_t write(const Key& key, const SMCKeyDataT& in);
    uint8_t writeMode(int fan, bool forced);
    uint8_t writeTarget(int fan, float rpm);
    uint8_t handBackMacsmc(int fan);
    std::optional<int64_t> readFan(int fan, const char* attribute) const;
    AttrResult<int64_t> readAttr(const Key& key, int64_t min, int64_t max);
    uint8_t controlAllowed(int fan) const;
    std::filesystem::path attr(const std::string& file) const { return device_.attributes / file; }

    SysfsRoot root_;
    HwmonDevice device_;
    Kind kind_;
    ForcedFanStore forced_;
    int fanCount_ = 0;
    std::map<std::string, Key> learnt_;  // while learning, by name
    std::map<uint32_t, Key> keys_;       // by key code: also by name, as the SMC lists its keys
    std::vector<std::string> index_;
};

}  // namespace ventiq
