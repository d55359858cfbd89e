/*
 * Turns a JSON machine description into a MachineProfile, checking each field as it reads it and
 * throwing std::runtime_error prefixed "machine profile: " at the first problem. load picks an
 * embedded profile by name, then by model, or else reads a file. parse resolves "inherits" by
 * merge-patching the variant onto the named embedded profile. fromJson then reads performance
 * levels, nodes, fans, SMC keys, HID services, drives and sysfs, in that order, because keys, HID
 * services and sysfs readings are checked against the node names collected first. naturalSize,
 * encodeValue and decodeValue convert numbers to and from the SMC's byte encodings.
 */
#include "sim/MachineProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "sim/EmbeddedProfiles.h"
#include "smc/FourCC.h"

namespace ventiq::sim {

namespace {

using nlohmann::json;

// Marked noreturn so callers can fall out of a missing-field branch without a return value.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("machine profile: " + what); }

// Reads a field as a double. An absent field yields the fallback, or fails if there is none. A
// present field that is not a finite number always fails, even when a fallback exists, so {"load":
// "x"} is an error rather than 0.1.
double number(const json& object, const char* field, std::optional<double> fallback = std::nullopt) {
    const auto it = object.find(field);
    if (it == object.end()) {
        if (fallback) return *fallback;
        fail(std::string("missing \"") + field + "\"");
    }
    if (!it->is_number() || !std::isfinite(it->get<double>())) fail(std::string("\"") + field + "\" is not a number");
    return it->get<double>();
}

// Same contract as number: absent uses the fallback or fails, and present but not a string always
// fails.
std::string text(const json& object, const char* field, std::optional<std::string> fallback = std::nullopt) {
    const auto it = object.find(field);
    if (it == object.end()) {
        if (fallback) return *fallback;
        fail(std::string("missing \"") + field + "\"");
    }
    if (!it->is_string()) fail(std::string("\"") + field + "\" is not text");
    return it->get<std::string>();
}

// An absent list reads as a shared static empty array, so callers' loops simply run zero times. A
// reference can be returned because the static outlives every call.
const json& array(const json& object, const char* field) {
    static const json empty = json::array();
    const auto it = object.find(field);
    if (it == object.end()) return empty;
    if (!it->is_array()) fail(std::string("\"") + field + "\" is not a list");
    return *it;
}

// Two digits per byte, in order: "0a1B" gives {0x0A, 0x1B}, and an empty string gives no bytes.
std::vector<uint8_t> hexBytes(const std::string& hex) {
    if (hex.size() % 2 != 0) fail("odd number of hex digits in " + hex);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const std::string pair = hex.substr(i, 2);
        // Both characters are checked first because stoul would skip leading whitespace or a sign,
        // or stop at a bad second digit, and still return a value.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            fail("bad hex digits " + pair);
        out.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return out;
}

// Appends the low width bytes of value, most significant first: 0x1234 with width 2 gives 0x12,
// 0x34. Higher bits are dropped.
void putBigEndian(std::vector<uint8_t>& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads the first width bytes as one big-endian number. The caller must supply at least width
// bytes, which decodeValue checks through naturalSize.
uint64_t getBigEndian(const std::vector<uint8_t>& bytes, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[static_cast<size_t>(i)];
    return value;
}

// The node is required and the offset defaults to 0. user names whatever refers to the node, for
// the error message.
NodeReading nodeReading(const json& object, const std::set<std::string>& nodes, const std::string& user) {
    NodeReading r{text(object, "node"), number(object, "offset", 0.0)};
    if (!nodes.count(r.node)) fail(user + " follows unknown node " + r.node);
    return r;
}

// The name and the reading come from the same object, and the name also labels any unknown-node
// error.
NamedReading namedReading(const json& object, const char* nameField, const std::set<std::string>& nodes) {
    const std::string name = text(object, nameField);
    return {name, nodeReading(object, nodes, name)};
}

// Every field is optional. nodes is the set of thermal node names fromJson has already collected,
// used to check each reading.
SysfsDef parseSysfs(const json& j, const std::set<std::string>& nodes) {
    SysfsDef d;
    if (!j.is_object()) fail("\"sysfs\" is not an object");
    // An empty driver is accepted as well as the two named ones.
    d.driver = text(j, "driver", "");
    if (d.driver != "macsmc" && d.driver != "applesmc" && !d.driver.empty())
        fail("sysfs driver must be \"macsmc\" or \"applesmc\"");
    for (const auto& c : array(j, "compatible")) {
        if (!c.is_string() || c.get<std::string>().empty()) fail("compatible entries are non-empty text");
        d.compatible.push_back(c.get<std::string>());
    }
    d.dtModel = text(j, "dtModel", "");
    if (const auto dmi = j.find("dmi"); dmi != j.end()) {
        if (!dmi->is_object()) fail("\"dmi\" is not an object");
        for (const auto& [file, value] : dmi->items()) {
            if (!value.is_string()) fail("dmi " + file + " is not text");
            if (file.empty() || file.find('/') != std::string::npos) fail("dmi file name " + file + " is not a file name");
            d.dmi.emplace_back(file, value.get<std::string>());
        }
    }
    for (const auto& l : array(j, "fanLabels")) {
        if (!l.is_string()) fail("fan labels are text");
        d.fanLabels.push_back(l.get<std::string>());
    }
    // Tested with contains rather than by list size: a present empty list gives an engaged but
    // empty sensors vector, while an absent field leaves sensors disengaged.
    if (j.contains("sensors")) {
        d.sensors.emplace();
        std::set<std::pair<std::string, std::string>> seen;
        for (const auto& s : array(j, "sensors")) {
            SysfsSensorDef sensor{text(s, "kind"), text(s, "key"), text(s, "label", "")};
            if (sensor.kind != "temperature" && sensor.kind != "power" && sensor.kind != "voltage" &&
                sensor.kind != "current")
                fail("sensor kind must be temperature, power, voltage or current");
            if (sensor.key.size() != 4) fail("sensor key " + sensor.key + " is not four characters");
            // Duplicates are judged on the kind and key pair, so the same key may appear once as a
            // temperature and once as a power sensor.
            if (!seen.emplace(sensor.kind, sensor.key).second) fail("sensor " + sensor.key + " appears twice");
            d.sensors->push_back(sensor);
        }
    }
    for (const auto& c : array(j, "cpus")) {
        CPUClusterDef cluster;
        const double cores = number(c, "cores");
        const double capacity = number(c, "capacity", 1024.0);
        const double threads = number(c, "threads", 1.0);
        // Fractional values pass the range check and are then truncated by the casts: 2.7 cores
        // becomes 2.
        if (!(cores >= 1 && cores <= 256) || !(capacity >= 1 && capacity <= 1024) || !(threads >= 1 && threads <= 8))
            fail("a cpu cluster needs 1 to 256 cores, a capacity of 1 to 1024 and 1 to 8 threads");
        cluster.cores = static_cast<int>(cores);
        cluster.capacity = static_cast<int>(capacity);
        cluster.threads = static_cast<int>(threads);
        d.cpus.push_back(cluster);
    }
    if (const auto c = j.find("coretemp"); c != j.end()) {
        CoretempDef ct;
        ct.package = nodeReading(*c, nodes, "coretemp");
        // The reading's "offset" is overwritten here, so the package offset comes from the
        // "package" field (default 0).
        ct.package.offset = number(*c, "package", 0.0);
        for (const auto& offset : array(*c, "cores")) {
            if (!offset.is_number()) fail("coretemp cores are offsets");
            // Each core entry is a bare offset on the package's node, so all core readings follow
            // one node.
            ct.cores.push_back({ct.package.node, offset.get<double>()});
        }
        ct.max = number(*c, "max", 100.0);
        ct.crit = number(*c, "crit", 100.0);
        d.coretemp = ct;
    }
    if (const auto n = j.find("nvme"); n != j.end()) d.nvme = namedReading(*n, "model", nodes);
    if (const auto b = j.find("battery"); b != j.end()) d.battery = namedReading(*b, "model", nodes);
    for (const auto& z : array(j, "thermalZones")) d.thermalZones.push_back(namedReading(z, "type", nodes));
    return d;
}

}  // namespace

// Yields nullopt for an unknown type or for fewer bytes than the type's natural size. Extra bytes
// are ignored. "flt " is little-endian, and every other type is big-endian.
std::optional<double> decodeValue(const std::string& type, const std::vector<uint8_t>& bytes) {
    const uint32_t size = naturalSize(type);
    if (size == 0 || bytes.size() < size) return std::nullopt;
    if (type == "flt ") {
        // The four bytes are assembled little-endian into an integer and copied into a float,
        // which reinterprets the bits without aliasing the byte buffer.
        const uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    if (type == "si8 ") return static_cast<int8_t>(bytes[0]);
    if (type == "si16") return static_cast<int16_t>(getBigEndian(bytes, 2));
    if (type == "si32") return static_cast<int32_t>(getBigEndian(bytes, 4));
    // Signed 16-bit value with 8 fraction bits: bytes 0x1A 0x80 give 6784 / 256 = 26.5.
    if (type == "sp78") return static_cast<int16_t>(getBigEndian(bytes, 2)) / 256.0;
    // Unsigned 16-bit value with 2 fraction bits: 0x1F40 is 8000 / 4 = 2000.
    if (type == "fpe2") return static_cast<double>(getBigEndian(bytes, 2)) / 4.0;
    // ui8, ui16, ui32, hex_ and flag all read as unsigned big-endian numbers of their natural
    // width.
    return static_cast<double>(getBigEndian(bytes, static_cast<int>(size)));
}

// Three-letter type codes carry a trailing space. 0 marks a type that callers treat as holding no
// number.
uint32_t naturalSize(const std::string& type) {
    if (type == "flt " || type == "ui32" || type == "si32") return 4;
    if (type == "ui16" || type == "si16" || type == "sp78" || type == "fpe2") return 2;
    if (type == "ui8 " || type == "si8 " || type == "hex_" || type == "flag") return 1;
    return 0;
}

// Rounds to the nearest integer and clamps to the type's range, so out-of-range values saturate:
// ui8 300 becomes 0xFF, and sp78 26.5 becomes 6784, i.e. 0x1A 0x80. An unknown type encodes
// nothing and ends up as size zero bytes.
std::vector<uint8_t> encodeValue(const std::string& type, uint32_t size, double value) {
    std::vector<uint8_t> out;
    // The SMC keeps floats little-endian and its integer and fixed-point types big-endian.
    if (type == "flt ") {
        out = floatBytesLE(static_cast<float>(value));
    } else if (type == "ui8 " || type == "hex_" || type == "flag") {
        // hex_ and flag are encoded like ui8, as one unsigned byte.
        out.push_back(static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)));
    } else if (type == "si8 ") {
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::clamp(std::lround(value), -128L, 127L))));
    } else if (type == "ui16") {
        putBigEndian(out, static_cast<uint64_t>(std::clamp(std::llround(value), 0LL, 65535LL)), 2);
    } else if (type == "si16") {
        // Casting through int16_t to uint16_t yields two's complement, so -1 is written as 0xFF
        // 0xFF.
        putBigEndian(out, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(std::llround(value), -32768LL, 32767LL))), 2);
    } else if (type == "ui32") {
        putBigEndian(out, static_cast<uint64_t>(std::clamp(std::llround(value), 0LL, 4294967295LL)), 4);
    } else if (type == "si32") {
        putBigEndian(out, static_cast<uint32_t>(static_cast<int32_t>(std::clamp(std::llround(value), -2147483648LL, 2147483647LL))), 4);
    } else if (type == "sp78") {
        putBigEndian(out, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(std::llround(value * 256), -32768LL, 32767LL))), 2);
    } else if (type == "fpe2") {
        putBigEndian(out, static_cast<uint64_t>(std::clamp(std::llround(value * 4), 0LL, 65535LL)), 2);
    }
    // size may differ from the natural width. A ui16 with size 4 gains two trailing zero bytes,
    // and one with size 1 keeps only its high byte.
    out.resize(size, 0);
    return out;
}

MachineProfile MachineProfile::fromJson(const json& j) {
    if (!j.is_object()) fail("not a JSON object");
    MachineProfile p;
    p.name = text(j, "name", "");
    p.model = text(j, "model");
    p.ambient = number(j, "ambient", 25.0);
    // The initial load is clamped into [0, 1], so 1.5 becomes 1. The time constant has a floor of
    // 0.05, and the noise amplitudes have a floor of 0.
    p.initialLoad = std::clamp(number(j, "load", 0.1), 0.0, 1.0);
    p.fanTimeConstant = std::max(0.05, number(j, "fanTimeConstant", 2.0));
    p.temperatureNoise = std::max(0.0, number(j, "temperatureNoise", 0.1));
    p.rpmNoise = std::max(0.0, number(j, "rpmNoise", 2.0));

    for (const auto& level : array(j, "perflevels")) {
        const std::string name = text(level, "name");
        const double cores = number(level, "physicalcpu");
        // The count is truncated after the range check, so 3.9 cores becomes 3.
        if (!(cores >= 1 && cores <= 1024)) fail("perflevel " + name + " needs 1 to 1024 cores");
        PerfLevel l{name, static_cast<int>(cores)};
        p.perfLevels.push_back(l);
    }

    std::set<std::string> nodeNames;
    for (const auto& n : array(j, "nodes")) {
        ThermalNode node;
        node.name = text(n, "name");
        // Any kind other than "cpu", including an absent one, makes a non-CPU node.
        node.isCPU = text(n, "kind", "other") == "cpu";
        node.idlePower = number(n, "idle");
        node.loadPower = number(n, "full");
        node.capacity = number(n, "capacity");
        node.conductance = number(n, "conductance");
        node.fanConductance = number(n, "fanConductance", 0.0);
        if (node.capacity <= 0 || node.conductance <= 0) fail("node " + node.name + " needs a positive capacity and conductance");
        // Names must be unique because keys, HID services and sysfs readings refer to nodes by
        // name.
        if (!nodeNames.insert(node.name).second) fail("node " + node.name + " appears twice");
        p.nodes.push_back(node);
    }
    if (std::none_of(p.nodes.begin(), p.nodes.end(), [](const ThermalNode& n) { return n.isCPU; }))
        fail("no cpu node");

    // Used only after every node is read, so a key may name any node regardless of order in the
    // file.
    const auto checkNode = [&](const std::string& name, const std::string& user) {
        if (!nodeNames.count(name)) fail(user + " follows unknown node " + name);
    };

    for (const auto& f : array(j, "fans")) {
        FanDef fan;
        // A fan's index is its position in the list, which buildKeyTable turns into key names such
        // as F0Ac.
        fan.index = static_cast<int>(p.fans.size());
        fan.minRPM = number(f, "min");
        fan.maxRPM = number(f, "max");
        fan.modeSuffix = text(f, "modeKey", "md");
        fan.startTemp = number(f, "start");
        fan.stopTemp = number(f, "stop");
        for (const auto& point : array(f, "curve")) {
            if (!point.is_array() || point.size() != 2 || !point[0].is_number() || !point[1].is_number())
                fail("fan curve points are [celsius, rpm]");
            fan.curve.emplace_back(point[0].get<double>(), point[1].get<double>());
        }
        if (fan.modeSuffix != "md" && fan.modeSuffix != "Md" && !fan.modeSuffix.empty())
            fail("fan mode key must be \"md\", \"Md\" or \"\"");
        if (fan.minRPM < 0 || fan.maxRPM <= fan.minRPM) fail("fan range must have 0 <= min < max");
        if (fan.curve.empty()) fail("fan without a curve");
        // Pairs compare by temperature, then by rpm, so two points at the same temperature pass
        // only if their rpm does not fall.
        if (!std::is_sorted(fan.curve.begin(), fan.curve.end())) fail("fan curve must rise in temperature");
        p.fans.push_back(fan);
    }
    p.hasFanCount = j.value("fanCountKey", true);

    std::set<std::string> keyNames;
    for (const auto& k : array(j, "keys")) {
        SMCKeyDef key;
        key.key = text(k, "key");
        if (key.key.size() != 4) fail("key " + key.key + " is not four characters");
        // The type defaults to "flt ". An unknown four-character type is allowed here; the checks
        // below decide whether it fits the key's source.
        key.type = text(k, "type", "flt ");
        if (key.type.size() != 4) fail("type of " + key.key + " is not four characters");
        const uint32_t natural = naturalSize(key.type);
        key.writable = k.value("writable", false);
        std::vector<uint8_t> raw;
        // Raw bytes are decoded before the size so their length can serve as the default size.
        if (k.contains("bytes")) raw = hexBytes(text(k, "bytes"));
        // Checked before the cast and before anything is sized by it: a key's
        // value has to fit the record's 32 value bytes, which a write copies from.
        const double size = number(k, "size", k.contains("bytes") ? static_cast<double>(raw.size()) : natural);
        // The default is the raw byte count, else the type's natural size. An unknown type without
        // bytes therefore gets 0 and fails unless "size" is given. "bytes": "0102" alone gives
        // size 2. A size such as 2.5 is rejected.
        if (!(size >= 1 && size <= 32) || size != std::floor(size)) fail("size of " + key.key + " must be 1 to 32");
        key.size = static_cast<uint32_t>(size);
        // Sources are tried in a fixed priority: raw bytes, then a fixed value, then a node
        // reading, and only the first one present is used.
        if (k.contains("bytes")) {
            key.bytes = std::move(raw);
            // Raw bytes are padded with zeros or cut to the size: "01" with size 4 becomes 01 00
            // 00 00.
            key.bytes.resize(key.size, 0);
        } else if (k.contains("value")) {
            key.value = number(k, "value");
        } else {
            key.node = text(k, "node");
            checkNode(key.node, key.key);
            key.offset = number(k, "offset", 0.0);
        }
        // Raw bytes may carry any type. A fixed value needs a type encodeValue knows, and a
        // node-following key needs one too.
        if (!key.bytes.empty() || key.value) {
            if (key.value && natural == 0) fail("cannot encode a number as " + key.type);
        } else if (natural == 0) {
            fail("key " + key.key + " follows a node but its type " + key.type + " holds no number");
        }
        // Only profile keys are compared here. Clashes with built-in keys such as FNum are caught
        // later by buildKeyTable.
        if (!keyNames.insert(key.key).second) fail("key " + key.key + " appears twice");
        p.keys.push_back(key);
    }

    for (const auto& h : array(j, "hid")) {
        HIDServiceDef def;
        def.product = text(h, "product");
        // "value": null makes a fixed service that delivers no value, since def.value stays empty.
        if (h.contains("value")) {
            def.fixed = true;
            if (!h["value"].is_null()) def.value = number(h, "value");
        } else {
            def.node = text(h, "node");
            checkNode(def.node, def.product);
            def.offset = number(h, "offset", 0.0);
        }
        p.hid.push_back(def);
    }

    for (const auto& d : array(j, "drives")) {
        if (!d.is_string()) fail("drive names are text");
        p.drives.push_back(d.get<std::string>());
    }
    // Read last because its readings are checked against nodeNames. Without a "sysfs" field, the
    // default SysfsDef stays.
    if (const auto sysfs = j.find("sysfs"); sysfs != j.end()) p.sysfs = parseSysfs(*sysfs, nodeNames);
    return p;
}

MachineProfile MachineProfile::parse(const std::string& text) {
    // Parsing with exceptions off yields a discarded value for malformed text, which is turned
    // into this file's own error.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) fail("not valid JSON");
    // A variant of a built-in machine names it and gives only what differs:
    // objects merge field by field, everything else replaces the base's.
    if (j.is_object() && j.contains("inherits")) {
        if (!j["inherits"].is_string()) fail("\"inherits\" is not text");
        const std::string base = j["inherits"].get<std::string>();
        const auto entry = std::find_if(embeddedProfiles().begin(), embeddedProfiles().end(),
                                        [&](const auto& e) { return e.first == base; });
        if (entry == embeddedProfiles().end()) fail("inherits unknown machine " + base);
        json merged = json::parse(entry->second, nullptr, false);
        // The base must itself parse and must not inherit, so inheritance is only one level deep.
        if (merged.is_discarded() || merged.contains("inherits")) fail("machine " + base + " cannot be inherited");
        // Removed before the merge so the result carries no "inherits" into fromJson. Under
        // merge_patch, a null in the variant deletes that field from the base.
        j.erase("inherits");
        merged.merge_patch(j);
        j = std::move(merged);
    }
    return fromJson(j);
}

MachineProfile MachineProfile::load(const std::string& nameOrPath) {
    // "a.json" counts as a path, but ".json" alone (size 5) counts as a name, as does anything
    // without a slash or that suffix.
    const bool looksLikePath = nameOrPath.find('/') != std::string::npos ||
                               (nameOrPath.size() > 5 && nameOrPath.ends_with(".json"));
    if (!looksLikePath) {
        for (const auto& [name, body] : embeddedProfiles()) {
            if (name != nameOrPath) continue;
            MachineProfile p = parse(std::string(body));
            // An embedded profile without its own "name" takes its embedded name. Profiles read
            // from files keep whatever name the JSON gives, possibly empty.
            if (p.name.empty()) p.name = std::string(name);
            return p;
        }
        // The model search parses every embedded profile in order until one matches, so a broken
        // embedded profile would throw here even when a later one matches.
        for (const auto& [name, body] : embeddedProfiles()) {
            MachineProfile p = parse(std::string(body));
            if (p.model != nameOrPath) continue;
            if (p.name.empty()) p.name = std::string(name);
            return p;
        }
        std::string known;
        for (const auto& name : builtInNames()) known += (known.empty() ? "" : ", ") + name;
        throw std::runtime_error("unknown machine " + nameOrPath + " (built in: " + known + ")");
    }
    std::ifstream in(nameOrPath);
    // errno still holds the reason the open failed.
    if (!in) throw std::runtime_error("cannot read " + nameOrPath + ": " + std::strerror(errno));
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str());
}

// Names in the order embeddedProfiles lists them.
std::vector<std::string> MachineProfile::builtInNames() {
    std::vector<std::string> names;
    for (const auto& entry : embeddedProfiles()) names.emplace_back(entry.first);
    return names;
}

}  // namespace ventiq::sim
