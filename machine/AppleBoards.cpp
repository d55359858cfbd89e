/*
 * Holds a fixed table of Apple-silicon boards and looks one up by its device-tree name. all
 * returns the table in its declared order. find strips one optional "apple," prefix, then does an
 * exact, case-sensitive linear match on the board field.
 */
#include "machine/AppleBoards.h"

#include <algorithm>
#include <array>

namespace ventiq::AppleBoards {
namespace {

// More than 23 initialisers fail to compile. Fewer would leave value-initialised entries at the
// end, which all() would still return.
constexpr std::array<AppleBoard, 23> boards{{
    // M1 (t8103)
    {"j274", "Macmini9,1", "M1"},
    {"j293", "MacBookPro17,1", "M1"},
    {"j313", "MacBookAir10,1", "M1"},
    {"j456", "iMac21,1", "M1"},
    {"j457", "iMac21,2", "M1"},
    // M1 Pro, Max and Ultra (t6000, t6001, t6002)
    {"j314s", "MacBookPro18,3", "M1 Pro"},
    {"j314c", "MacBookPro18,4", "M1 Max"},
    {"j316s", "MacBookPro18,1", "M1 Pro"},
    {"j316c", "MacBookPro18,2", "M1 Max"},
    {"j375c", "Mac13,1", "M1 Max"},
    {"j375d", "Mac13,2", "M1 Ultra"},
    // M2 (t8112)
    {"j413", "Mac14,2", "M2"},
    {"j415", "Mac14,15", "M2"},
    {"j473", "Mac14,3", "M2"},
    {"j493", "Mac14,7", "M2"},
    // M2 Pro, Max and Ultra (t6020, t6021, t6022)
    {"j414s", "Mac14,9", "M2 Pro"},
    {"j414c", "Mac14,5", "M2 Max"},
    {"j416s", "Mac14,10", "M2 Pro"},
    {"j416c", "Mac14,6", "M2 Max"},
    {"j474s", "Mac14,12", "M2 Pro"},
    {"j475c", "Mac14,13", "M2 Max"},
    {"j475d", "Mac14,14", "M2 Ultra"},
    {"j180d", "Mac14,8", "M2 Ultra"},
}};

}  // namespace

std::span<const AppleBoard> all() { return boards; }

std::optional<AppleBoard> find(std::string_view board) {
    // 6 is the length of "apple,", so "apple,j314s" becomes "j314s"; only one prefix is removed.
    if (board.starts_with("apple,")) board.remove_prefix(6);
    const auto it = std::find_if(boards.begin(), boards.end(), [&](const AppleBoard& b) { return b.board == board; });
    if (it == boards.end()) return std::nullopt;
    // The returned copy holds string_views of string literals, so it stays valid after the call.
    return *it;
}

}  // namespace ventiq::AppleBoards
