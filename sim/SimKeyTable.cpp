/*
 * Builds and serves SimMachine's simulated SMC key table. buildKeyTable must run before any
 * lookup: it adds #KEY, FNum when the profile has it, four or five keys per fan and the profile's
 * own keys, then sorts them by four-character code and indexes code to position. Each read goes
 * findKey, then keyBytes, which takes its bytes from a fault override, live fan state, a written
 * value or the profile definition. Writes go through writeKey. The public entry points lock
 * mutex_, and the helpers they call run under that lock. Faults are looked up by key name; a
 * "missing" fault hides the key from lookup, counting and enumeration alike.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "sim/SimMachine.h"
#include "smc/FourCC.h"

namespace ventiq::sim {

namespace {

// Reads four bytes as a little-endian float, so the caller must supply at least four.
float floatFromLE(const uint8_t* b) {
    const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Each profile entry keeps a pointer into profile_.keys, so that vector must not be reallocated
// after this runs.
void SimMachine::buildKeyTable() {
    const auto add = [this](std::string name, std::string type, uint32_t size, bool writable, KeyRole role, int fan,
                            const SMCKeyDef* def) {
        KeyEntry e;
        e.code = fourCC(name);
        e.name = std::move(name);
        e.type = std::move(type);
        e.size = size;
        e.writable = writable;
        e.role = role;
        e.fan = fan;
        e.def = def;
        keys_.push_back(std::move(e));
    };
    add("#KEY", "ui32", 4, false, KeyRole::keyCount, -1, nullptr);
    if (profile_.hasFanCount) add("FNum", "ui8 ", 1, false, KeyRole::fanCount, -1, nullptr);
    for (const auto& fan : profile_.fans) {
        // Fan 0 gets F0Ac, F0Mn, F0Mx, F0Tg and, if it has a mode suffix, F0md or F0Md. Only the
        // target and mode keys are writable.
        const std::string prefix = "F" + std::to_string(fan.index);
        add(prefix + "Ac", "flt ", 4, false, KeyRole::fanActual, fan.index, nullptr);
        add(prefix + "Mn", "flt ", 4, false, KeyRole::fanMin, fan.index, nullptr);
        add(prefix + "Mx", "flt ", 4, false, KeyRole::fanMax, fan.index, nullptr);
        add(prefix + "Tg", "flt ", 4, true, KeyRole::fanTarget, fan.index, nullptr);
        if (!fan.modeSuffix.empty()) add(prefix + fan.modeSuffix, "ui8 ", 1, true, KeyRole::fanMode, fan.index, nullptr);
    }
    for (const auto& def : profile_.keys)
        add(def.key, def.type, def.size, def.writable, KeyRole::profile, -1, &def);

    // The sort must come before indexing because keyIndex_ stores positions in the sorted vector.
    // It also fixes the order keyAtIndex enumerates.
    std::sort(keys_.begin(), keys_.end(), [](const KeyEntry& a, const KeyEntry& b) { return a.code < b.code; });
    for (size_t i = 0; i < keys_.size(); ++i) {
        // Keys of ten or more fans would collide after the fourth character.
        if (!keyIndex_.emplace(keys_[i].code, i).second)
            throw std::runtime_error("machine profile: key " + keys_[i].name + " defined twice");
    }
}

// Only keys with a "missing" fault are left out. #KEY and keyAtIndex both use this, so count and
// enumeration always agree.
std::vector<const SimMachine::KeyEntry*> SimMachine::visibleKeys() const {
    std::vector<const KeyEntry*> out;
    for (const auto& e : keys_) {
        const auto f = keyFaults_.find(e.name);
        if (f == keyFaults_.end() || f->second.mode != Fault::Mode::missing) out.push_back(&e);
    }
    return out;
}

// A fault wins over everything. Built-in roles come next, and a profile key's source order is
// written bytes, raw bytes, fixed value, then a noisy node reading.
std::optional<std::vector<uint8_t>> SimMachine::keyBytes(const KeyEntry& e) {
    if (const auto f = keyFaults_.find(e.name); f != keyFaults_.end()) {
        switch (f->second.mode) {
            case Fault::Mode::missing: return std::nullopt;
            case Fault::Mode::nan: return encodeValue(e.type, e.size, std::nan(""));
            case Fault::Mode::value: return encodeValue(e.type, e.size, f->second.value);
        }
    }
    switch (e.role) {
        // The count includes #KEY itself and drops hidden keys.
        case KeyRole::keyCount: return encodeValue(e.type, e.size, static_cast<double>(visibleKeys().size()));
        case KeyRole::fanCount: return encodeValue(e.type, e.size, static_cast<double>(fans_.size()));
        case KeyRole::fanActual: {
            const double actual = fans_[e.fan].actual;
            // A stopped fan reads exactly 0. A turning one gets rpm noise, floored at 0 so noise
            // never reports a negative speed.
            return encodeValue(e.type, e.size, actual > 0 ? std::max(0.0, actual + noise(profile_.rpmNoise)) : 0.0);
        }
        case KeyRole::fanMin: return encodeValue(e.type, e.size, fans_[e.fan].minRPM);
        case KeyRole::fanMax: return encodeValue(e.type, e.size, profile_.fans[e.fan].maxRPM);
        // Target and mode return their stored state directly in the declared flt and ui8 layouts,
        // without rounding through encodeValue.
        case KeyRole::fanTarget: return floatBytesLE(fans_[e.fan].target);
        case KeyRole::fanMode: return std::vector<uint8_t>{fans_[e.fan].mode};
        case KeyRole::profile: break;
    }
    // After a profile key is written, its written bytes are returned on every later read, in place
    // of its bytes, value or node.
    if (!e.written.empty()) return e.written;
    const SMCKeyDef& def = *e.def;
    if (!def.bytes.empty()) return def.bytes;
    if (def.value) return encodeValue(e.type, e.size, *def.value);
    // The node reading is taken with fresh noise on each read.
    return encodeValue(e.type, e.size, noisyReading({def.node, def.offset}));
}

// bytes must hold at least e.size bytes. The target takes four little-endian float bytes, and
// writes to any other built-in role change nothing.
void SimMachine::writeKey(KeyEntry& e, const uint8_t* bytes) {
    switch (e.role) {
        case KeyRole::fanTarget: fans_[e.fan].target = floatFromLE(bytes); break;
        case KeyRole::fanMode: fans_[e.fan].mode = bytes[0]; break;
        case KeyRole::profile: e.written.assign(bytes, bytes + e.size); break;
        default: break;
    }
}

// Returns null both for an unknown code and for a key hidden by a "missing" fault. The pointer
// refers into keys_.
SimMachine::KeyEntry* SimMachine::findKey(uint32_t code) {
    const auto it = keyIndex_.find(code);
    if (it == keyIndex_.end()) return nullptr;
    KeyEntry& e = keys_[it->second];
    const auto f = keyFaults_.find(e.name);
    if (f != keyFaults_.end() && f->second.mode == Fault::Mode::missing) return nullptr;
    return &e;
}

// Empty for an unknown or hidden key, or for a type decodeValue cannot turn into a number.
std::optional<double> SimMachine::readNumber(const std::string& key) {
    std::lock_guard guard(mutex_);
    const KeyEntry* e = findKey(fourCC(key));
    if (!e) return std::nullopt;
    const auto bytes = keyBytes(*e);
    if (!bytes) return std::nullopt;
    return decodeValue(e->type, *bytes);
}

// The number is encoded to the key's declared size and sent through writeKey, the same path an SMC
// write takes. Writing 1500 to F0Tg becomes four float bytes, then target 1500.
bool SimMachine::writeNumber(const std::string& key, double value) {
    std::lock_guard guard(mutex_);
    KeyEntry* e = findKey(fourCC(key));
    if (!e || !e->writable || naturalSize(e->type) == 0) return false;
    auto bytes = encodeValue(e->type, e->size, value);
    writeKey(*e, bytes.data());
    return true;
}

std::vector<std::string> SimMachine::keyNames() const {
    std::lock_guard guard(mutex_);
    std::vector<std::string> names;
    for (const KeyEntry* e : visibleKeys()) names.push_back(e->name);
    return names;
}

double SimMachine::nodeTemperature(const NodeReading& reading) {
    std::lock_guard guard(mutex_);
    return noisyReading(reading);
}

// Out-of-range fans and non-finite rpm are ignored, and negative rpm becomes 0. This changes
// fans_, which F0Mn reads; F0Mx keeps reading the profile's maximum.
void SimMachine::setFanMinimum(size_t fan, double rpm) {
    std::lock_guard guard(mutex_);
    if (fan < fans_.size() && std::isfinite(rpm)) fans_[fan].minRPM = std::max(0.0, rpm);
}

// Dispatches on in.data8 and always echoes the request's key. Each command that succeeds returns
// without setting out.result.
SMCKeyDataT SimMachine::call(const SMCKeyDataT& in) {
    SMCKeyDataT out;
    out.key = in.key;
    std::lock_guard guard(mutex_);

    const auto find = [this](uint32_t code) { return findKey(code); };

    switch (in.data8) {
        case SMCCommand::keyInfo: {
            const KeyEntry* e = find(in.key);
            if (!e) {
                out.result = SMCResult::keyNotFound;
                break;
            }
            out.keyInfo.dataSize = e->size;
            out.keyInfo.dataType = fourCC(e->type);
            out.keyInfo.dataAttributes = e->writable ? 0xC0 : 0x80;
            break;
        }
        case SMCCommand::readKey: {
            const KeyEntry* e = find(in.key);
            if (!e) {
                out.result = SMCResult::keyNotFound;
                break;
            }
            // A read must state exactly the key's size, which a client learns from keyInfo first.
            if (in.keyInfo.dataSize != e->size) {
                out.result = SMCResult::sizeMismatch;
                break;
            }
            const auto bytes = keyBytes(*e);
            // Absent bytes are reported the same way as a key that does not exist.
            if (!bytes) {
                out.result = SMCResult::keyNotFound;
                break;
            }
            out.keyInfo.dataSize = e->size;
            out.keyInfo.dataType = fourCC(e->type);
            out.setPayload(*bytes);
            break;
        }
        case SMCCommand::writeKey: {
            KeyEntry* e = find(in.key);
            if (!e) {
                out.result = SMCResult::keyNotFound;
                break;
            }
            if (!e->writable) {
                out.result = SMCResult::notWritable;
                break;
            }
            // The size check guarantees writeKey finds e->size bytes in in.bytes.
            if (in.keyInfo.dataSize != e->size) {
                out.result = SMCResult::sizeMismatch;
                break;
            }
            writeKey(*e, in.bytes);
            break;
        }
        case SMCCommand::keyAtIndex: {
            const auto visible = visibleKeys();
            // in.data32 is a zero-based index into the visible keys in code order, and the reply
            // returns only that key's code.
            if (in.data32 >= visible.size()) {
                out.result = SMCResult::indexOutOfRange;
                break;
            }
            out.key = visible[in.data32]->code;
            break;
        }
        default: out.result = SMCResult::badCommand; break;
    }
    return out;
}

}  // namespace ventiq::sim
