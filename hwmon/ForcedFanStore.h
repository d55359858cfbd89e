#pragma once
// Which fans of one macsmc_hwmon device the helper forced. The driver has no
// readable mode, so this record is the fan's mode as far as anyone can know:
// it outlives a helper crash (it lives under /run, written only by root and
// readable by the application for its readback) and is gone after a reboot,
// when the fans are automatic again anyway.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "hwmon/SysfsRoot.h"

namespace ventiq {

class ForcedFanStore {
public:
    // dir: the folder of the records (created by the service manager);
    // device: the resolved device path the record belongs to.
    ForcedFanStore(std::filesystem::path dir, std::filesystem::path device);

    // The forced fan indices; empty when there is no record. A record that is
    // damaged or belongs to another device fails as malformed.
    AttrResult<std::set<int>> load() const;
    // Replaces the record atomically; 0 or the errno of the failed step.
    int save(const std::set<int>& fans) const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path device_;
    std::filesystem::path file_;
    SysfsRoot folder_;
    std::optional<SysfsPath> record_;  // read at every readback of a fan's mode
};

}  // namespace ventiq
