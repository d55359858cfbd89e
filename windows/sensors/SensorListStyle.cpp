/*
 * Holds the look shared by the sensor list and its rows: the tint and whole-degree text of a
 * value, the symbol and colour for each kind of sensor, and the heights the list asks for from its
 * row and disk counts.
 */
#include "windows/sensors/SensorListStyle.h"

#include <cstdio>

#include "settings/TempFormat.h"
#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"

namespace ventiq::SensorListStyle {

QColor warm() { return QColor(245, 196, 83); }
QColor hot() { return QColor(255, 107, 107); }
QColor zebra() { return QColor(255, 255, 255, qRound(0.03 * 255)); }

// The thresholds are checked in Celsius, inclusive: 74.9 keeps the text colour, 75 is warm and 90
// is hot.
QColor tint(std::optional<double> celsius) {
    if (!celsius) return qcolor(Palette::secondary);
    if (*celsius >= hotAt) return hot();
    if (*celsius >= warmAt) return warm();
    return qcolor(Palette::text);
}

QString tempString(std::optional<double> celsius, bool fahrenheit) {
    if (!celsius) return QStringLiteral("\u2014");
    char buffer[32];
    // Converted first, then rounded by %.0f; the unit appears only in the column header.
    std::snprintf(buffer, sizeof buffer, "%.0f", TempFormat::converted(*celsius, fahrenheit));
    return QString::fromLatin1(buffer);
}

std::optional<Symbol> symbol(SensorIcon icon) {
    switch (icon) {
    case SensorIcon::none: return std::nullopt;
    case SensorIcon::airport: return Symbol{QStringLiteral("wifi"), qcolor(Palette::accentText)};
    case SensorIcon::cpu: return Symbol{QStringLiteral("cpu"), qcolor(Palette::green)};
    case SensorIcon::gpu: return Symbol{QStringLiteral("memorychip"), qcolor(Palette::green)};
    case SensorIcon::power: return Symbol{QStringLiteral("bolt.fill"), warm()};
    case SensorIcon::disk: return Symbol{QStringLiteral("internaldrive"), qcolor(Palette::green)};
    }
    // Reached only for a value that is not one of the listed enumerators.
    return std::nullopt;
}

int rowsHeight(int rows, int disks) {
    // 10 rows and 2 disks give 10 * 22 + (2 * 22 + 28) + 8 = 300; with no disks the section
    // header's 28 is left out as well.
    return rows * rowHeight + (disks > 0 ? disks * rowHeight + sectionHeaderHeight : 0) + cardBottomPad;
}

// The extra is 24 + 10 + 28 + 1 = 63, so 10 rows and 2 disks ask for 363.
int preferredHeight(int rows, int disks) { return rowsHeight(rows, disks) + titleHeight + titleGap + columnHeaderHeight + 1; }

}  // namespace ventiq::SensorListStyle
