/*
 * Decides which SMC keys count as CPU cores, which readings are trusted, and which single source
 * supplies the CPU figure. discoverKeys picks the keys, either from a model or driver table
 * through SensorPlan or by probing the generic candidates with floatKeyExists. combine later turns
 * the values read from those keys, plus the HID readings classed by hidKind, into one
 * TempSnapshot. isValidTemp is the one trust test that stats and combine share, so a reading of 0
 * or 130 is dropped where it is used, not at discovery. The only kept state is the candidate list,
 * built on first use.
 */
#include "sensing/CPUSensorRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "sensing/CoreCounts.h"
#include "sensing/SensorPlan.h"
#include "sensing/SensorProfiles.h"
#include "smc/SMCReading.h"

namespace ventiq::CPUSensorRules {

namespace {

// ASCII only, so a key's last byte is judged the same way whatever the locale.
bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string lowercased(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char keeps bytes above 127 inside the range std::tolower accepts.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

// The size test comes first, so the indexing never reads past a shorter key; "Tp0" and "Tp000"
// both fail it.
bool isCPUCoreKey(std::string_view key) {
    return key.size() == 4 && key[0] == 'T' && (key[1] == 'p' || key[1] == 'e') && key[2] >= '0' && key[2] <= '3' &&
           isAsciiAlnum(key[3]);
}

const std::vector<std::string>& genericCandidateKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list;
        // Order is prefix, then level, then the alnum order of digits, upper case and lower case:
        // 2 × 4 × 62 = 496 keys, so Tp10 sits at index 62 and Te00 at 248.
        for (const char* prefix : {"Tp", "Te"})
            for (char level = '0'; level <= '3'; ++level)
                for (char last : alnum) {
                    std::string key = std::string(prefix) + level + last;
                    // Every generated key already has the shape, so this check keeps the list
                    // identical to what isCPUCoreKey accepts.
                    if (isCPUCoreKey(key)) list.push_back(std::move(key));
                }
        return list;
    }();
    return keys;
}

bool isValidTemp(double t) { return std::isfinite(t) && t > 0 && t < 125; }

std::optional<Stats> stats(const std::vector<double>& values) {
    double sum = 0;
    double max = 0;
    int count = 0;
    for (double v : values) {
        if (!isValidTemp(v)) continue;
        // max starts from the first trusted value, not from 0, and untrusted values add to neither
        // sum nor count: {88, 0, 79, 130, 66} gives max 88 and average 233 / 3.
        max = count == 0 ? v : std::max(max, v);
        sum += v;
        ++count;
    }
    // No trusted value means no figure, never a 0 that would look like a real reading.
    if (count == 0) return std::nullopt;
    return Stats{max, sum / count};
}

HIDKind hidKind(std::string_view product) {
    const std::string lower = lowercased(product);
    const auto contains = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    // Rule order decides: the cluster names are checked before the battery word, so "PACC MTR
    // battery" is a core cluster. These substring tests run on the lowercased copy.
    if (contains("pacc mtr") || contains("eacc mtr")) return HIDKind::coreCluster;
    // Case-sensitive on purpose: "PMU tcal" and "PMU tdev" are not die sensors.
    if (product.starts_with("PMU tdie")) return HIDKind::die;
    // The prefix keeps its trailing space, so "CPU Core 3" is a cluster but "CPU Cores Average"
    // falls through to other.
    if (product.starts_with(chipCorePrefix)) return HIDKind::coreCluster;
    if (product.starts_with(chipPackagePrefix)) return HIDKind::die;
    // Lowercased substring tests, so "NAND CH0 temp" and "External SSD" are both SSD readings.
    if (contains("nand") || contains("ssd")) return HIDKind::ssd;
    if (contains("battery")) return HIDKind::battery;
    return HIDKind::other;
}

bool floatKeyExists(const SMCReading& smc, const std::string& key) {
    // A key that answers but not as a float, such as a one-byte value, counts as absent.
    const auto value = smc.readValue(key);
    return value && value->float_().has_value();
}

Discovery discoverKeys(const SMCReading& smc, const std::string& model, const CoreCounts& counts) {
    const auto exists = [&smc](const std::string& key) { return floatKeyExists(smc, key); };
    // A table's keys stay core keys even while they read 0 or 130; the reading
    // is judged later. Keys outside the table are never cores on that model.
    if (const auto table = SensorProfiles::profile(model)) {
        // SensorPlan keeps only the table keys that exist; a table whose CPU keys all miss gives
        // an empty list and drops to the generic probing below.
        auto keys = SensorPlan::make(*table, counts, exists).cpuKeys();
        if (!keys.empty()) return {std::move(keys), KeyOrigin::profile(table->id)};
    }
    // The probe walks every candidate in order; the result may be empty, and its origin is still
    // generic.
    Discovery found{{}, KeyOrigin::generic()};
    for (const auto& key : genericCandidateKeys())
        if (exists(key)) found.keys.push_back(key);
    return found;
}

Discovery discoverKeys(const SMCReading& smc, const SensorProfile& driverTable, const CoreCounts& counts) {
    const auto exists = [&smc](const std::string& key) { return floatKeyExists(smc, key); };
    // No generic fallback here: an empty list still carries the driver table's origin, and the
    // caller decides what empty means.
    return {SensorPlan::make(driverTable, counts, exists).cpuKeys(), KeyOrigin::profile(driverTable.id)};
}

TempSnapshot combine(const std::vector<double>& smcCores, const std::vector<HIDReading>& hid, int sensorCount) {
    std::vector<double> clusters;
    std::vector<double> dies;
    std::vector<double> batteries;
    TempSnapshot snapshot;
    for (const auto& reading : hid) {
        // HID readings are filtered here, before classing, while SMC core values are filtered
        // later inside stats.
        if (!reading.temp || !isValidTemp(*reading.temp)) continue;
        const double t = *reading.temp;
        switch (hidKind(reading.product)) {
        case HIDKind::coreCluster: clusters.push_back(t); break;
        case HIDKind::die: dies.push_back(t); break;
        // value_or(t) seeds the first SSD reading, so the field ends as the hottest: 41 then 45
        // gives 45.
        case HIDKind::ssd: snapshot.ssd = std::max(snapshot.ssd.value_or(t), t); break;
        case HIDKind::battery: batteries.push_back(t); break;
        case HIDKind::other: break;
        }
    }
    // Sources are never mixed: the die sensor reads lower than the cores and
    // would drag the average down.
    const std::pair<const std::vector<double>*, CPUTempSource> ranked[] = {
        {&smcCores, CPUTempSource::smcCores},
        {&clusters, CPUTempSource::hidCoreClusters},
        {&dies, CPUTempSource::hidDie},
    };
    // The first source with a trusted value wins and the loop stops: SMC cores {0, 130} yield
    // nothing, so clusters {50} give max and average 50. If no source has one, the CPU fields and
    // source keep the snapshot's defaults.
    for (const auto& [values, source] : ranked) {
        if (const auto s = stats(*values)) {
            snapshot.cpuMax = s->max;
            snapshot.cpuAvg = s->avg;
            snapshot.cpuSource = source;
            break;
        }
    }
    // The battery figure is the hottest battery reading, like the SSD.
    if (!batteries.empty()) snapshot.battery = *std::max_element(batteries.begin(), batteries.end());
    snapshot.sensorCount = sensorCount;
    return snapshot;
}

}  // namespace ventiq::CPUSensorRules
