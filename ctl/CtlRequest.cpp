/*
 * Turns the words of a ventiqctl command line into a request. Status, watch and history become
 * request kinds carrying their own options, and every other accepted verb becomes a call with a
 * method name and typed arguments. parse returns either the request or a message for the user, and
 * the caller tells them apart by which alternative of the variant is held. Nothing is sent or
 * executed here; usage holds the help text, including the exit status codes.
 */
#include "ctl/CtlRequest.h"

#include <charconv>

namespace ventiq::ctl {
namespace {

// Maps left to 0 and right to 1; any other word gives -1, which callers treat as a usage error.
int side(const std::string& word) { return word == "left" ? 0 : word == "right" ? 1 : -1; }

bool oneOf(const std::string& word, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (word == a) return true;
    return false;
}

// Builds a call-kind request; the verbs with no arguments leave the list empty.
CtlRequest call(std::string method, std::vector<std::variant<int, bool, std::string>> arguments = {}) {
    CtlRequest r;
    r.kind = CtlRequest::Kind::call;
    r.method = std::move(method);
    r.arguments = std::move(arguments);
    return r;
}

}  // namespace

const char* CtlRequest::usage() {
    return "usage: ventiqctl COMMAND\n"
           "  status [--json]                        fans, temperatures and the control state\n"
           "  watch [--json]                         the same, one line per change, until the application ends\n"
           "  preset auto|custom|full                choose a preset\n"
           "  rpm left|right N                       hold a fan at N rpm (switches to Custom)\n"
           "  mode left|right auto|constant|sensor   what a fan does under Custom\n"
           "  on | off                               turn fan control on or off\n"
           "  retry                                  send the fan settings again\n"
           "  history [--since 10m|1h|24h] [--csv|--json]\n"
           "                                         temperatures, fan speeds and events recorded since then\n"
           "                                         (default 1h as CSV; 24h gives one row per minute)\n"
           "exit status: 0 done, 1 refused, 2 usage, 3 not running\n";
}

std::variant<CtlRequest, std::string> CtlRequest::parse(const std::vector<std::string>& w) {
    if (w.empty()) return std::string("no command");
    const std::string& verb = w[0];
    if (verb == "status" || verb == "watch") {
        CtlRequest r;
        r.kind = verb == "status" ? Kind::status : Kind::watch;
        // Accepts only the bare verb or the verb followed by --json; for example, status --csv or
        // status --json x is a usage error.
        if (w.size() == 2 && w[1] == "--json")
            r.json = true;
        else if (w.size() != 1)
            return "usage: ventiqctl " + verb + " [--json]";
        return r;
    }
    if (verb == "history") {
        CtlRequest r;
        r.kind = Kind::history;
        const std::string usage = "usage: ventiqctl history [--since 10m|1h|24h] [--csv|--json]";
        bool formatGiven = false;
        // Options may come in any order. A repeated --since is accepted and the last one wins, but
        // a second format flag, as in --csv --json, is rejected.
        for (size_t i = 1; i < w.size(); ++i) {
            // --since with a missing or unlisted value, such as --since 2h, falls through to the
            // usage error below.
            if (w[i] == "--since" && i + 1 < w.size() && oneOf(w[i + 1], {"10m", "1h", "24h"})) {
                r.since = w[++i];
            } else if ((w[i] == "--csv" || w[i] == "--json") && !formatGiven) {
                r.json = w[i] == "--json";
                formatGiven = true;
            } else {
                return usage;
            }
        }
        return r;
    }
    if (verb == "preset") {
        if (w.size() != 2 || !oneOf(w[1], {"auto", "custom", "full"}))
            return std::string("usage: ventiqctl preset auto|custom|full");
        return call("SetPreset", {w[1]});
    }
    if (verb == "rpm") {
        int rpm = 0;
        bool number = false;
        if (w.size() == 3) {
            const char* end = w[2].data() + w[2].size();
            // The number must use the whole word: 12x stops before the end and fails. -5 parses to
            // -5, and a value outside int range sets ec, so both of those cases are caught by the
            // check on ec and on the end position.
            auto [ptr, ec] = std::from_chars(w[2].data(), end, rpm);
            number = ec == std::errc() && ptr == end;
        }
        if (w.size() != 3 || side(w[1]) < 0 || !number) return std::string("usage: ventiqctl rpm left|right N");
        return call("SetFanRpm", {side(w[1]), rpm});
    }
    if (verb == "mode") {
        if (w.size() != 3 || side(w[1]) < 0 || !oneOf(w[2], {"auto", "constant", "sensor"}))
            return std::string("usage: ventiqctl mode left|right auto|constant|sensor");
        return call("SetFanMode", {side(w[1]), w[2]});
    }
    if (verb == "on" || verb == "off" || verb == "retry") {
        // Runs before either call is built, so for example on now is refused. retry becomes
        // RetryApply with no arguments, while on and off share SetControlOn with a true or false
        // argument.
        if (w.size() != 1) return verb + " takes no argument";
        if (verb == "retry") return call("RetryApply");
        return call("SetControlOn", {verb == "on"});
    }
    // The unknown verb is quoted back in the message.
    return "unknown command \"" + verb + "\"";
}

}  // namespace ventiq::ctl
