/*
 * Builds the names and argument strings of the board's modules and reads the server's module list
 * back to find its own. A listed module is matched to a set by the sink or source name in its
 * arguments, and to an owner by the process id in its properties. The leftover and own lists work
 * in two passes: first the sets that some module marks with a chosen owner, then every module of
 * those sets, highest index first.
 */
#include "platform/audio/room_mic_rules.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <set>

namespace quellon::audio {
namespace {

constexpr std::string_view kSinkBase = "quellon_room";
constexpr std::string_view kSinkDescription = "Quellon Room";
constexpr std::string_view kMicBase = "quellon_mic";
constexpr std::string_view kMicDescription = "Quellon 麦克风";
constexpr std::string_view kOwnerKey = "quellon.owner=";

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string all;
    for (const std::string_view part : parts) all += part;
    return all;
}

// Set 1 gets the plain base; for example, number 3 gives "quellon_room_3" with "_" and "Quellon
// Room 3" with " ".
std::string Numbered(std::string_view base, std::string_view between, int number) {
    return number <= 1 ? std::string(base) : Cat({base, between, std::to_string(number)});
}

// The number in a whole string of digits, or nothing.
std::optional<long> Number(std::string_view digits) {
    long value = 0;
    // The end check turns "12x" into nothing; a value too large for long gives result_out_of_range
    // and so nothing too.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The value that `arguments` gives `key`, its quotes taken off; read as the board writes them:
// key=value pairs apart by spaces, a value in double or single quotes taken whole.
std::optional<std::string_view> ValueOf(std::string_view arguments, std::string_view key) {
    // Example: in `sink_name=quellon_room sink_properties="device.description='Quellon Room'
    // quellon.owner=42"` the key sink_name gives "quellon_room". For sink_properties the text
    // between the double quotes comes back whole, its inner single quotes included.
    std::size_t at = 0;
    while (at < arguments.size()) {
        if (arguments[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t equals = arguments.find('=', at);
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view name = arguments.substr(at, equals - at);
        std::size_t start = equals + 1;
        std::size_t end = arguments.find(' ', start);
        if (start < arguments.size() && (arguments[start] == '"' || arguments[start] == '\'')) {
            // A quoted value ends at the next quote of the same kind; an unclosed quote runs to
            // the end of the string through the min below.
            end = arguments.find(arguments[start], start + 1);
            ++start;
        }
        end = std::min(end, arguments.size());
        if (name == key) return arguments.substr(start, end - start);
        // After a quoted value this steps past its closing quote.
        at = end + 1;
    }
    return std::nullopt;
}

// The set that a name of the board's own (`base`, or `base` and "_N") belongs to.
std::optional<int> SetOf(std::optional<std::string_view> name, std::string_view base) {
    // "quellon_room" gives 1 and "quellon_room_7" gives 7. "quellon_room_1", "quellon_room_1000"
    // and "quellon_roomx" give nothing.
    if (!name || !name->starts_with(base)) return std::nullopt;
    const std::string_view rest = name->substr(base.size());
    if (rest.empty()) return 1;
    if (!rest.starts_with('_')) return std::nullopt;
    const std::optional<long> number = Number(rest.substr(1));
    if (!number || *number < 2 || *number > 999) return std::nullopt;
    return static_cast<int>(*number);
}

long OwnerIn(std::string_view arguments) {
    // The first mark anywhere in the arguments counts, and only its leading digits are read:
    // `quellon.owner=42"` gives 42. No mark, or no digits after it, gives 0.
    const std::size_t at = arguments.find(kOwnerKey);
    if (at == std::string_view::npos) return 0;
    std::string_view digits = arguments.substr(at + kOwnerKey.size());
    digits = digits.substr(0, digits.find_first_not_of("0123456789"));
    return Number(digits).value_or(0);
}

std::string OwnedProperties(std::string_view description, long owner) {
    // Owner 42 gives `"device.description='Quellon Room' quellon.owner=42"`. The outer double
    // quotes make the whole list one argument value, which ValueOf reads back whole. The single
    // quotes keep the description's space.
    return Cat(
        {"\"device.description='", description, "' ", kOwnerKey, std::to_string(owner), "\""});
}

}  // namespace

std::string RoomSet::SinkName() const { return Numbered(kSinkBase, "_", number); }
std::string RoomSet::SinkDescription() const { return Numbered(kSinkDescription, " ", number); }
std::string RoomSet::MicName() const { return Numbered(kMicBase, "_", number); }
std::string RoomSet::MicDescription() const { return Numbered(kMicDescription, " ", number); }

bool IsUsersMicrophone(std::string_view defaultSource) {
    return !defaultSource.empty() && !defaultSource.ends_with(".monitor") &&
           !SetOf(defaultSource, kMicBase);
}

std::optional<std::string> QuotedArgument(std::string_view value) {
    // Example: alsa_input.usb-Mic becomes "alsa_input.usb-Mic" with its quotes. A name holding a
    // tab or DEL gives nothing.
    const bool parsedAlike = std::none_of(value.begin(), value.end(), [](char c) {
        return c == '"' || c == '\'' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
               c == 0x7f;
    });
    if (!parsedAlike) return std::nullopt;
    return Cat({"\"", value, "\""});
}

std::vector<ModuleLoad> RoomMicModules(const RoomSet& set, long owner) {
    // The null sink comes first because the remap source's master is that sink's monitor. For set
    // 2 the sink is named quellon_room_2 and the remap reads master=quellon_room_2.monitor.
    return {
        {"module-null-sink", Cat({"sink_name=", set.SinkName(), " sink_properties=",
                                  OwnedProperties(set.SinkDescription(), owner)})},
        {"module-remap-source",
         Cat({"master=", set.SinkName(), ".monitor source_name=", set.MicName(),
              " source_properties=", OwnedProperties(set.MicDescription(), owner)})},
    };
}

std::optional<ModuleLoad> RoomLoopback(const RoomSet& set, std::string_view defaultSource) {
    if (!IsUsersMicrophone(defaultSource)) return std::nullopt;
    const std::optional<std::string> source = QuotedArgument(defaultSource);
    if (!source) return std::nullopt;
    return ModuleLoad{"module-loopback",
                      Cat({"source=", *source, " sink=", set.SinkName(), " latency_msec=20"})};
}

std::optional<RoomMicModule> RoomMicModuleOf(std::string_view module, std::string_view arguments) {
    // A loopback belongs to the set whose sink it plays into. It carries no owner mark, so OwnerIn
    // gives it 0.
    std::optional<int> set;
    if (module == "module-null-sink") set = SetOf(ValueOf(arguments, "sink_name"), kSinkBase);
    if (module == "module-loopback") set = SetOf(ValueOf(arguments, "sink"), kSinkBase);
    if (module == "module-remap-source") set = SetOf(ValueOf(arguments, "source_name"), kMicBase);
    if (!set) return std::nullopt;
    return RoomMicModule{*set, OwnerIn(arguments)};
}

namespace {

// The sets among `loaded` that hold a module whose owner `marked` says yes to.
std::set<int> SetsMarked(const std::vector<ListedModule>& loaded,
                         const std::function<bool(long)>& marked) {
    std::set<int> sets;
    for (const ListedModule& listed : loaded)
        if (const auto ours = RoomMicModuleOf(listed.module, listed.arguments);
            ours && ours->owner > 0 && marked(ours->owner))
            sets.insert(ours->set);
    return sets;
}

// The board's modules among `loaded` of the sets `chosen` says yes to, last loaded first.
std::vector<std::uint32_t> ModulesOfSets(const std::vector<ListedModule>& loaded,
                                         const std::function<bool(int)>& chosen) {
    std::vector<std::uint32_t> found;
    for (const ListedModule& listed : loaded)
        if (const auto ours = RoomMicModuleOf(listed.module, listed.arguments);
            ours && chosen(ours->set))
            found.push_back(listed.index);
    // Sorting through reverse iterators puts the highest index first: 7, 12, 9 comes out as 12, 9,
    // 7.
    std::sort(found.rbegin(), found.rend());
    return found;
}

}  // namespace

std::vector<std::uint32_t> LeftoverRoomMicModules(const std::vector<ListedModule>& loaded,
                                                  const std::function<bool(long)>& running) {
    // A set that no module marks with a running owner is leftover, and so is a set that is
    // unmarked throughout. Example: set 1 marked by a dead pid and set 2 by a running one gives
    // set 1's sink, remap and loopback.
    const std::set<int> kept = SetsMarked(loaded, running);
    return ModulesOfSets(loaded, [&](int set) { return !kept.contains(set); });
}

std::vector<std::uint32_t> RoomMicModulesOf(const std::vector<ListedModule>& loaded, long owner) {
    // The loopback is taken out with its set even though it carries no mark of its own.
    const std::set<int> own = SetsMarked(loaded, [&](long marked) { return marked == owner; });
    return ModulesOfSets(loaded, [&](int set) { return own.contains(set); });
}

RoomSet FreeRoomSet(const std::vector<ListedModule>& loaded) {
    std::set<int> held;
    // Marked or not, any set of the board's counts as held: held {1, 2, 4} gives 3, and none held
    // gives 1.
    for (const ListedModule& listed : loaded)
        if (const auto ours = RoomMicModuleOf(listed.module, listed.arguments))
            held.insert(ours->set);
    RoomSet free;
    while (held.contains(free.number)) ++free.number;
    return free;
}

}  // namespace quellon::audio
