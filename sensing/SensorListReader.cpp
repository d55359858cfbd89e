/*
 * Builds the main window's sensor list on each read(): SMC rows from a SensorPlan found by
 * probeIfNeeded, HID rows from the driver or model table, and one disk row per internal drive. The
 * plan, the drive names and the reprobe countdown persist between calls, and the plan is searched
 * again only while it is absent or empty. Each pass reads every SMC key at most once and keeps
 * only values that isValidTemp trusts. It sorts the SMC and HID rows together by naturalLess on
 * their names and returns the disks as a separate list.
 */
#include "sensing/SensorListReader.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/PlatformServicesClient.h"
#include "sensing/HIDTemperatureReading.h"
#include "sensing/InternalDrives.h"
#include "sensing/SensorProfiles.h"
#include "smc/SMCReading.h"

namespace ventiq {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII only, so a byte outside A-Z is compared as it is.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Three-way comparison of two digit runs by value, ignoring leading zeros.
int compareNumbers(std::string_view a, std::string_view b) {
    const auto stripped = [](std::string_view s) {
        // A run of only zeros strips to empty, so "0" and "000" compare equal.
        const size_t first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : s.substr(first);
    };
    a = stripped(a);
    b = stripped(b);
    // Once the zeros are gone a longer run is the larger number, and runs of equal length compare
    // by character: "10" beats "9", "12" loses to "21".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

SensorListReader::SensorListReader(std::shared_ptr<const SMCReading> smc, std::shared_ptr<HIDTemperatureReading> hid,
                                   std::string model, CoreCounts counts, DriveNames driveNames,
                                   std::optional<DriverSensors> driver)
    : smc_(std::move(smc)),
      hid_(std::move(hid)),
      model_(std::move(model)),
      counts_(std::move(counts)),
      driveNames_(std::move(driveNames)),
      driver_(std::move(driver)) {}

SensorListReader::DriveNames SensorListReader::driveNamesFrom(std::shared_ptr<const PlatformServicesClient> platform) {
    // The returned function captures the platform client and keeps it alive; drives are listed
    // only when read() calls it.
    return [platform = std::move(platform)] { return InternalDrives::names(*platform, "/sys"); };
}

std::optional<double> SensorListReader::valid(std::optional<double> t) {
    return t && CPUSensorRules::isValidTemp(*t) ? t : std::nullopt;
}

std::optional<double> SensorListReader::average(const std::vector<std::optional<double>>& values) {
    double sum = 0;
    int count = 0;
    for (const auto& v : values)
        if (valid(v)) {
            sum += *v;
            ++count;
        }
    if (count == 0) return std::nullopt;
    return sum / count;
}

bool SensorListReader::naturalLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // A digit run on both sides is compared as one number: "Core 2" against "Core 10" compares
        // 2 with 10 and returns true. Runs of equal value such as "02" and "2" move both indices
        // past their run and go on.
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            if (const int c = compareNumbers(a.substr(i, endA - i), b.substr(j, endB - j)); c != 0) return c < 0;
            i = endA;
            j = endB;
            continue;
        }
        // Other characters compare case-insensitively, by unsigned byte.
        const auto ca = static_cast<unsigned char>(lower(a[i]));
        const auto cb = static_cast<unsigned char>(lower(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // A strict prefix sorts first; equal strings give false both ways, as std::stable_sort
    // requires.
    return i == a.size() && j < b.size();
}

void SensorListReader::probeIfNeeded() {
    // A plan that exists and is not empty is final, and this reader never probes again.
    if (!smc_ || (plan_ && !plan_->isEmpty())) return;
    // Same countdown as the manager: the first call probes, and after a probe that finds nothing
    // the next 30 calls return at once.
    if (readsUntilReprobe_ >= 1) {
        --readsUntilReprobe_;
        return;
    }
    readsUntilReprobe_ = reprobeInterval;
    const SMCReading& smc = *smc_;
    const auto exists = [&smc](const std::string& key) { return CPUSensorRules::floatKeyExists(smc, key); };
    if (driver_) {
        auto plan = SensorPlan::make(driver_->smc, counts_, exists);
        // An empty driver plan leaves plan_ unset, so the next due call tries again; nothing
        // beyond the driver table is probed.
        if (plan.isEmpty()) return;
        plan_ = std::move(plan);
        origin_ = CPUSensorRules::KeyOrigin::profile(driver_->smc.id);
        return;
    }
    if (const auto table = SensorProfiles::profile(model_)) {
        auto plan = SensorPlan::make(*table, counts_, exists);
        // A model table is used only when some of its CPU keys exist, even if its other keys do;
        // otherwise the generic probe below replaces it.
        if (!plan.cpu.empty()) {
            plan_ = std::move(plan);
            origin_ = CPUSensorRules::KeyOrigin::profile(table->id);
            return;
        }
    }
    std::vector<std::string> cpuKeys;
    for (const auto& key : CPUSensorRules::genericCandidateKeys())
        if (exists(key)) cpuKeys.push_back(key);
    // The generic plan is stored even when empty, so isEmpty() makes the next due call probe
    // again.
    plan_ = SensorPlan::makeGeneric(cpuKeys, exists);
    origin_ = CPUSensorRules::KeyOrigin::generic();
}

SensorListSnapshot SensorListReader::read() {
    // Every HID reading is kept, even one without a temperature, so a product that answered still
    // shows its row and disk.
    const std::vector<HIDReading> hid = hid_ ? hid_->readAllHID() : std::vector<HIDReading>();
    std::set<std::string> products;
    for (const auto& reading : hid) products.insert(reading.product);

    // Drive names are fetched on the first read only and reused after that, even when the list
    // came back empty.
    if (!drivesRead_) {
        drives_ = driveNames_ ? driveNames_() : std::vector<std::string>();
        drivesRead_ = true;
    }

    probeIfNeeded();

    std::vector<SensorRow> rows;
    if (smc_ && plan_) {
        // Each key is read once per pass: a two-name key and the CPU average
        // reuse the value, and every read costs two driver calls.
        std::map<std::string, std::optional<double>> cache;
        const auto reading = [&](const std::string& key) {
            const auto it = cache.find(key);
            if (it != cache.end()) return it->second;
            // The cache holds the validated value, so an untrusted reading is absent for every row
            // that shares the key.
            return cache.emplace(key, valid(smc_->readFloat(key))).first->second;
        };
        const auto appendItems = [&](const std::vector<SensorPlan::Item>& items) {
            for (const auto& item : items)
                rows.push_back({"smc:" + item.key + ":" + item.name, item.name, item.icon, reading(item.key), false});
        };
        appendItems(plan_->singles);
        appendItems(plan_->cpu);
        if (!plan_->cpu.empty()) {
            std::vector<std::optional<double>> cores;
            // The CPU average covers cpuKeys() and reads through the cache, so no key is read
            // twice.
            for (const auto& key : plan_->cpuKeys()) cores.push_back(reading(key));
            rows.push_back({"avg:cpu", "CPU Core Average", SensorIcon::cpu, average(cores), true});
        }
        appendItems(plan_->gpu);
        if (!plan_->gpu.empty()) {
            std::vector<std::optional<double>> clusters;
            for (const auto& item : plan_->gpu) clusters.push_back(reading(item.key));
            rows.push_back({"avg:gpu", "GPU Cluster Average", SensorIcon::gpu, average(clusters), true});
        }
    }

    // With a driver table its rows replace the model table's HID rows completely.
    for (const auto& row : driver_ ? driver_->hidRows : SensorProfiles::hidRows()) {
        const auto feeds = [&row](const std::string& product) {
            return std::find(row.products.begin(), row.products.end(), product) != row.products.end();
        };
        // A row appears only if at least one of its products answered in this pass; its value may
        // still be absent when none is trusted.
        if (std::none_of(row.products.begin(), row.products.end(),
                         [&](const std::string& p) { return products.contains(p); }))
            continue;
        std::vector<std::optional<double>> readings;
        for (const auto& r : hid)
            if (feeds(r.product)) readings.push_back(r.temp);
        std::optional<double> value;
        // max keeps the hottest trusted reading, seeded by value_or; any other reduce takes the
        // mean of the trusted ones.
        if (row.reduce == HIDRowSpec::Reduce::max) {
            for (const auto& r : readings)
                if (valid(r)) value = std::max(value.value_or(*r), *r);
        } else {
            value = average(readings);
        }
        rows.push_back({"hid:" + row.id, row.name, row.icon, value, row.isAverage});
    }

    // stable_sort keeps rows with equal names in the order added: singles, CPU, CPU average, GPU,
    // GPU average, then HID rows.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SensorRow& a, const SensorRow& b) { return naturalLess(a.name, b.name); });

    std::vector<SensorRow> disks;
    // Disks are listed when the NAND sensor answered or drives are known; with no names, a single
    // "SSD" row stands for the drive.
    if (products.contains(SensorProfiles::nandProduct) || !drives_.empty()) {
        const auto hottest = [&hid](const std::string& product) {
            std::optional<double> t;
            for (const auto& r : hid)
                if (r.product == product && valid(r.temp)) t = std::max(t.value_or(*r.temp), *r.temp);
            return t;
        };
        const std::vector<std::string> names = drives_.empty() ? std::vector<std::string>{"SSD"} : drives_;
        for (size_t i = 0; i < names.size(); ++i) {
            // A drive that reports its own temperature (an NVMe drive's
            // service is named after its model) shows it; otherwise the
            // NAND sensor belongs to the first drive.
            const bool own = products.contains(names[i]);
            // With drives A and B and neither having its own service, A gets the hottest NAND
            // reading and B gets none.
            const auto temp = own ? hottest(names[i]) : i == 0 ? hottest(SensorProfiles::nandProduct) : std::nullopt;
            disks.push_back({"disk:" + std::to_string(i) + ":" + names[i], names[i], SensorIcon::disk, temp, false});
        }
    }
    return {std::move(rows), std::move(disks)};
}

}  // namespace ventiq
