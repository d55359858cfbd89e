#pragma once
#include <optional>
#include <span>
#include <string_view>

namespace ventiq {

// An Apple-silicon Mac as its device tree names it ("j314s") with the model
// identifier the system reports for it and its chip.
struct AppleBoard {
    std::string_view board;
    std::string_view identifier;
    std::string_view chip;
};

namespace AppleBoards {

// Every machine the kernel's Apple-silicon SMC driver has a device tree for.
std::span<const AppleBoard> all();

// The board of a device-tree compatible entry, with or without its "apple,"
// vendor prefix; absent for a board not in the table.
std::optional<AppleBoard> find(std::string_view board);

}  // namespace AppleBoards
}  // namespace ventiq
