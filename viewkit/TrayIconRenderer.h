#pragma once
#include <QIcon>
#include <QImage>

namespace ventiq {

// The tray item's own picture. Trays draw their items in a small square
// (22 pixels is common), where the wide menu-bar image of two speed lines
// shrinks to a smear; so the item shows the fan symbol alone, with the
// control state as a dot in its lower right corner. The speeds go to the
// item's tooltip and menu.
namespace TrayIconRenderer {

enum class Mark {
    none,    // the system has the fans
    forced,  // this program holds the fans at its own speeds
    failed,  // fan control failed
};

struct Options {
    // Hosts pass no bar colour; the desktop's dark or light preference
    // stands in for it, and a dark bar where nothing is known.
    bool darkBar = true;
    Mark mark = Mark::none;
    bool operator==(const Options&) const = default;
};

// A square of side points at the given device-pixel ratio.
QImage render(double side, double dpr, const Options& options);

// The same picture drawn for each size trays ask for, so that no host
// scales a bitmap.
QIcon icon(const Options& options);

}  // namespace TrayIconRenderer
}  // namespace ventiq
