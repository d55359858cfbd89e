#include "hwmon/HwmonSMC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "smc/FourCC.h"
#include "smc/SMCValue.h"

namespace ventiq {
namespace fs = std::filesystem;

namespace {

constexpr int maxFans = 16;
// The drivers print rpm as plain integers; applesmc refuses 0x4000 and above.
constexpr int64_t maxRpm = 100000;
// Wide enough for any sensor a Mac has (uW of a whole machine, mA, mV, m°C).
constexpr int64_t sensorLimit = 1'000'000'000'000;

std::string fanFile(int fan, const char* attribute) { return "fan" + std::to_string(fan + 1) + "_" + attribute; }

// An SMC key is four printable ASCII characters.
bool validKey(const std::string& key) {
    return key.size() == 4 && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

uint8_t writeResult(AttrError error) {
    switch (error) {
    case AttrError::permission: return SMCResult::fanControlOff;
    case AttrError::rejected: return SMCResult::badArgument;
    case AttrError::missing: return SMCResult::keyNotFound;
    default: return SMCResult::error;
    }
}

// The attributes of one sensor kind, by number: prefix "temp" gives
// temp1_input, temp2_input... (numbering may start at 0, as for "in").
std::vector<int> numbered(const std::vector<std::string>& names, const std::string& prefix) {
    std::vector<int> out;
    for (const auto& name : names) {
        if (name.size() <= prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 6, 6, "_input") != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 6);
        const auto n = parseSysfsInt(digits, 0, 999);
        if (n && std::to_string(*n) == digits) out.push_back(static_cast<int>(*n));
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct DtNode {
    std::string key;
    std::optional<std::string> label;
    bool hasMode = false;
};

struct HwmonFile {
    int number;
    std::optional<std::string> label;
};

// Pairs each attribute with its device-tree node. The driver numbers one kind
// of attribute in the order of its nodes, skipping nodes whose key the SMC
// lacks, so the numbers alone can be off: a label that only one file and one
// node carry decides first; the rest go by order, each to the next free node
// after the one its predecessor took.
std::vector<std::optional<size_t>> matchNodes(const std::vector<HwmonFile>& files, const std::vector<DtNode>& nodes) {
    std::map<std::string, int> fileLabels, nodeLabels;
    for (const auto& f : files)
        if (f.label) ++fileLabels[*f.label];
    for (const auto& n : nodes)
        if (n.label) ++nodeLabels[*n.label];
    std::vector<std::optional<size_t>> match(files.size());
    std::vector<bool> taken(nodes.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& label = files[i].label;
        if (!label || fileLabels[*label] != 1 || nodeLabels[*label] != 1) continue;
        for (size_t j = 0; j < nodes.size(); ++j)
            if (nodes[j].label == label) {
                match[i] = j;
                taken[j] = true;
            }
    }
    size_t next = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (match[i]) {
            next = *match[i] + 1;
            continue;
        }
        while (next < nodes.size() && taken[next]) ++next;
        if (next < nodes.size()) {
            match[i] = next;
            taken[next] = true;
            ++next;
        }
    }
    return match;
}

}  // namespace

std::optional<HwmonSMC::Kind> HwmonSMC::kindOf(const std::string& hwmonName) {
    if (hwmonName == "macsmc_hwmon") return Kind::macsmc;
    if (hwmonName == "applesmc") return Kind::applesmc;
    return std::nullopt;
}

HwmonSMC::HwmonSMC(SysfsRoot root, HwmonDevice device, fs::path stateDir)
    : root_(std::move(root)), device_(std::move(device)), kind_(kindOf(device_.name).value_or(Kind::applesmc)),
      forced_(std::move(stateDir), device_.device) {
    learnKeys();
}

// The device's of_node and its entries; absent without a device tree.
static std::optional<HwmonSMC::DtFolder> dtFolder(const SysfsRoot& root, const HwmonDevice& device) {
    const auto ofNode = root.resolve(device.hwmon / "of_node");
    const auto node = ofNode ? ofNode : root.resolve(device.device / "of_node");
    if (!node) return std::nullopt;
    auto names = root.entries(*node);
    if (!names) return std::nullopt;
    return HwmonSMC::DtFolder{*node, std::move(*names)};
}

// The device-tree nodes of one kind ("fan", "temperature", ...) under the
// device's of_node, in node-name order.
static std::vector<DtNode> dtNodes(const SysfsRoot& root, const std::optional<HwmonSMC::DtFolder>& folder,
                                   const std::string& kind) {
    std::vector<DtNode> nodes;
    if (!folder) return nodes;
    for (const auto& name : folder->names) {
        if (name.rfind(kind + "-", 0) != 0) continue;
        const fs::path dir = folder->node / name;
        const auto key = root.readDtStrings(dir / "apple,key-id", 64);
        if (!key || key->size() != 1 || !validKey(key->front())) continue;
        DtNode n{key->front(), std::nullopt, root.exists(dir / "apple,fan-mode")};
        if (const auto label = root.readDtStrings(dir / "label", 256); label && label->size() == 1)
            n.label = label->front();
        nodes.push_back(std::move(n));
    }
    return nodes;
}

void HwmonSMC::learnKeys() {
    learnt_.clear();
    fanCount_ = 0;
    // One listing serves both: fans and sensors are files of the same folder.
    if (const auto names = root_.entries(device_.attributes)) {
        // Only macsmc_hwmon keys come from the device tree; every kind of
        // them is a node of the same folder, so it too is listed once.
        const auto dt = kind_ == Kind::macsmc ? dtFolder(root_, device_) : std::nullopt;
        learnFans(*names, dt);
        learnSensors(*names, dt);
    }
    keys_.clear();
    index_.clear();
    for (auto& [name, key] : learnt_) {
        index_.push_back(name);
        keys_.emplace(fourCC(name), std::move(key));
    }
    learnt_.clear();
    preparePaths();
}

void HwmonSMC::preparePaths() {
    for (auto& [code, key] : keys_)
        key.path = key.file.empty() ? std::nullopt : root_.prepare(attr(key.file));
}

std::vector<std::string> HwmonSMC::keys() const { return index_; }

void HwmonSMC::learnFans(const std::vector<std::string>& names, const std::optional<DtFolder>& dt) {
    // Fans are numbered from 1 without gaps; a fan needs its speed and range.
    const auto present = [&](const std::string& file) { return std::binary_search(names.begin(), names.end(), file); };
    while (fanCount_ < maxFans && present(fanFile(fanCount_, "input")) && present(fanFile(fanCount_, "min")) &&
           present(fanFile(fanCount_, "max")))
        ++fanCount_;
    if (fanCount_ == 0) return;
    learnt_.emplace("FNum", Key{Role::fanCount, -1, {}, 1.0, {}});

    std::vector<std::optional<size_t>> nodeOf(fanCount_);
    std::vector<DtNode> nodes;
    if (kind_ == Kind::macsmc) {
        nodes = dtNodes(root_, dt, "fan");
        std::vector<HwmonFile> files;
        for (int fan = 0; fan < fanCount_; ++fan) {
            const auto label = root_.readText(attr(fanFile(fan, "label")), 256);
            files.push_back({fan + 1, label ? std::optional(*label) : std::nullopt});
        }
        nodeOf = matchNodes(files, nodes);
    }
    for (int fan = 0; fan < fanCount_; ++fan) {
        const std::string prefix = "F" + std::to_string(fan);
        learnt_.emplace(prefix + "Ac", Key{Role::actual, fan, fanFile(fan, "input"), 1.0, {}});
        learnt_.emplace(prefix + "Mn", Key{Role::minimum, fan, fanFile(fan, "min"), 1.0, {}});
        learnt_.emplace(prefix + "Mx", Key{Role::maximum, fan, fanFile(fan, "max"), 1.0, {}});
        if (kind_ == Kind::applesmc) {
            if (present(fanFile(fan, "output"))) learnt_.emplace(prefix + "Tg", Key{Role::target, fan, fanFile(fan, "output"), 1.0, {}});
            if (present(fanFile(fan, "manual"))) learnt_.emplace(prefix + "Md", Key{Role::mode, fan, fanFile(fan, "manual"), 1.0, {}});
        } else if (present(fanFile(fan, "target"))) {
            learnt_.emplace(prefix + "Tg", Key{Role::target, fan, fanFile(fan, "target"), 1.0, {}});
            // Only a fan whose node names a mode key can be forced; without
            // a device tree the target file's mode says it at write time.
            if (!nodeOf[fan] || nodes[*nodeOf[fan]].hasMode) learnt_.emplace(prefix + "Md", Key{Role::mode, fan, {}, 1.0, {}});
        }
    }
}

void HwmonSMC::learnSensors(const std::vector<std::string>& names, const std::optional<DtFolder>& dt) {
    struct Sensor {
        const char* prefix;
        const char* node;
        double scale;
    };
    // applesmc names the key in the label itself and has temperatures only.
    static const Sensor applesmc[] = {{"temp", nullptr, 0.001}};
    static const Sensor macsmc[] = {{"temp", "temperature", 0.001}, {"power", "power", 1e-6},
                                    {"in", "voltage", 0.001},       {"curr", "current", 0.001}};
    const auto sensors = kind_ == Kind::applesmc ? std::vector<Sensor>(std::begin(applesmc), std::end(applesmc))
                                                 : std::vector<Sensor>(std::begin(macsmc), std::end(macsmc));
    for (const auto& sensor : sensors) {
        std::vector<HwmonFile> files;
        for (const int n : numbered(names, sensor.prefix)) {
            const auto label = root_.readText(attr(sensor.prefix + std::to_string(n) + "_label"), 256);
            files.push_back({n, label ? std::optional(*label) : std::nullopt});
        }
        std::vector<std::optional<std::string>> keyOf(files.size());
        if (sensor.node) {
            const auto nodes = dtNodes(root_, dt, sensor.node);
            const auto match = matchNodes(files, nodes);
            for (size_t i = 0; i < files.size(); ++i)
                if (match[i]) keyOf[i] = nodes[*match[i]].key;
        } else {
            for (size_t i = 0; i < files.size(); ++i)
                if (files[i].label && validKey(*files[i].label)) keyOf[i] = files[i].label;
        }
        for (size_t i = 0; i < files.size(); ++i)
            if (keyOf[i])
                learnt_.emplace(*keyOf[i], Key{Role::sensor, -1,
                                             sensor.prefix + std::to_string(files[i].number) + "_input", sensor.scale, {}});
    }
}

AttrResult<int64_t> HwmonSMC::readAttr(const Key& key, int64_t min, int64_t max) {
    if (!key.path) return AttrResult<int64_t>::failure(AttrError::missing);
    auto value = root_.readInt(*key.path, min, max);
    // A reloaded driver comes back under another hwmon number: find the same
    // device again by its path and read there.
    if (!value && value.error() == AttrError::missing && !root_.exists(device_.attributes)) {
        if (auto again = findHwmonByDevice(root_, device_.device); again && again->name == device_.name) {
            device_ = std::move(*again);
            preparePaths();
            if (key.path) value = root_.readInt(*key.path, min, max);
        }
    }
    return value;
}

std::optional<int64_t> HwmonSMC::readFan(int fan, const char* attribute) const {
    const auto value = root_.readInt(attr(fanFile(fan, attribute)), 0, maxRpm);
    return value ? std::optional(*value) : std::nullopt;
}

uint8_t HwmonSMC::read(const Key& key, SMCKeyDataT& out) {
    switch (key.role) {
    case Role::fanCount:
        out.setPayload({static_cast<uint8_t>(fanCount_)});
        return SMCResult::success;
    case Role::mode: {
        if (kind_ == Kind::macsmc) {
            const auto fans = forced_.load();
            if (!fans) return SMCResult::error;
            out.setPayload({static_cast<uint8_t>(fans->contains(key.fan) ? 1 : 0)});
            return SMCResult::success;
        }
        const auto manual = readAttr(key, 0, 1);
        if (!manual) return manual.error() == AttrError::missing ? SMCResult::keyNotFound : SMCResult::error;
        out.setPayload({static_cast<uint8_t>(*manual)});
        return SMCResult::success;
    }
    default: {
        const bool fanKey = key.role != Role::sensor;
        const auto value = readAttr(key, fanKey ? 0 : -sensorLimit, fanKey ? maxRpm : sensorLimit);
        if (!value) return value.error() == AttrError::missing ? SMCResult::keyNotFound : SMCResult::error;
        out.setPayload(floatBytesLE(static_cast<float>(static_cast<double>(*value) * key.scale)));
        return SMCResult::success;
    }
    }
}

uint8_t HwmonSMC::controlAllowed(int fan) const {
    if (kind_ == Kind::macsmc) {
        const auto param = root_.readBool("module/macsmc_hwmon/parameters/fan_control");
        if (param && !*param) return SMCResult::fanControlOff;
        return root_.hasWriteMode(attr(fanFile(fan, "target"))) ? SMCResult::success : SMCResult::fanControlOff;
    }
    return root_.hasWriteMode(attr(fanFile(fan, "manual"))) ? SMCResult::success : SMCResult::fanControlOff;
}

uint8_t HwmonSMC::writeMode(int fan, bool forced) {
    if (forced) {
        // Taking a fan whose minimum reads 0 could never be undone: its
        // hand-back (a write of 0) would be a speed.
        const auto min = readFan(fan, "min");
        if (!min) return SMCResult::error;
        if (*min <= 0) return SMCResult::unsafeFan;
        if (const uint8_t allowed = controlAllowed(fan); allowed != SMCResult::success) return allowed;
    }
    if (kind_ == Kind::applesmc) {
        const auto written = root_.writeInt(attr(fanFile(fan, "manual")), forced ? 1 : 0);
        return written ? SMCResult::success : writeResult(written.error());
    }
    if (!forced) return handBackMacsmc(fan);
    // Recorded before the target is written, so that a crash in between
    // still leaves a record for the hand-back to act on.
    auto fans = forced_.load();
    if (!fans) return SMCResult::error;
    if (fans->contains(fan)) return SMCResult::success;
    std::set<int> updated = *fans;
    updated.insert(fan);
    return forced_.save(updated) == 0 ? SMCResult::success : SMCResult::error;
}

uint8_t HwmonSMC::handBackMacsmc(int fan) {
    auto fans = forced_.load();
    if (!fans) return SMCResult::error;
    // A fan nobody here forced is already the system's; writing 0 to it
    // could only fail or, with a minimum of 0, set a speed.
    if (!fans->contains(fan)) return SMCResult::success;
    const fs::path target = attr(fanFile(fan, "target"));
    auto written = root_.writeInt(target, 0);
    if (!written && written.error() == AttrError::rejected) {
        // The driver was reloaded since it forced the fan and no longer
        // counts it as its own: forcing it once more (at its minimum) gives
        // it the flag back, and then 0 is a hand-back again.
        const auto min = readFan(fan, "min");
        if (!min) return SMCResult::error;
        if (*min <= 0) return SMCResult::unsafeFan;
        written = root_.writeInt(target, *min);
        if (written) written = root_.writeInt(target, 0);
    }
    if (!written) return writeResult(written.error());
    std::set<int> updated = *fans;
    updated.erase(fan);
    return forced_.save(updated) == 0 ? SMCResult::success : SMCResult::error;
}

uint8_t HwmonSMC::writeTarget(int fan, float rpm) {
    if (!std::isfinite(rpm)) return SMCResult::badArgument;
    // The range as the driver reports it now, not as it was learnt.
    const auto min = readFan(fan, "min");
    const auto max = readFan(fan, "max");
    if (!min || !max || *max <= *min) return SMCResult::error;
    if (*min <= 0) return SMCResult::unsafeFan;
    const auto value = std::llround(static_cast<double>(rpm));
    if (value < *min || value > *max) return SMCResult::badArgument;
    if (kind_ == Kind::macsmc) {
        // On this driver a target write forces the fan, so it needs the mode
        // set first, exactly as the SMC wants Md=1 before Tg counts.
        const auto fans = forced_.load();
        if (!fans) return SMCResult::error;
        if (!fans->contains(fan)) return SMCResult::notWritable;
        if (const uint8_t allowed = controlAllowed(fan); allowed != SMCResult::success) return allowed;
    }
    const auto written = root_.writeInt(attr(fanFile(fan, kind_ == Kind::macsmc ? "target" : "output")), value);
    return written ? SMCResult::success : writeResult(written.error());
}

uint8_t HwmonSMC::write(const Key& key, const SMCKeyDataT& in) {
    if (key.role == Role::mode) {
        if (in.keyInfo.dataSize != 1) return SMCResult::sizeMismatch;
        if (in.bytes[0] > 1) return SMCResult::badArgument;
        return writeMode(key.fan, in.bytes[0] == 1);
    }
    if (key.role == Role::target) {
        if (in.keyInfo.dataSize != 4) return SMCResult::sizeMismatch;
        const SMCValue value{"", "flt ", in.payload(4)};
        return writeTarget(key.fan, *value.float_());
    }
    return SMCResult::notWritable;
}

SMCKeyDataT HwmonSMC::call(const SMCKeyDataT& in) {
    SMCKeyDataT out;
    out.key = in.key;
    if (in.data8 == SMCCommand::keyAtIndex) {
        if (in.data32 >= index_.size()) {
            out.result = SMCResult::indexOutOfRange;
        } else {
            out.key = fourCC(index_[in.data32]);
        }
        return out;
    }
    const auto found = keys_.find(in.key);
    if (found == keys_.end()) {
        out.result = SMCResult::keyNotFound;
        return out;
    }
    const Key& key = found->second;
    const bool byte = key.role == Role::fanCount || key.role == Role::mode;
    switch (in.data8) {
    case SMCCommand::keyInfo:
        out.keyInfo.dataSize = byte ? 1 : 4;
        out.keyInfo.dataType = fourCC(byte ? "ui8 " : "flt ");
        break;
    case SMCCommand::readKey:
        out.result = read(key, out);
        break;
    case SMCCommand::writeKey:
        out.result = write(key, in);
        break;
    default:
        out.result = SMCResult::badCommand;
    }
    return out;
}

}  // namespace ventiq
