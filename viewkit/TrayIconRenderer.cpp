#include "viewkit/TrayIconRenderer.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/SymbolIcons.h"

namespace ventiq::TrayIconRenderer {

namespace {

// The sizes hosts ask for: 16 and 22 in most bars, 24 and 32 on GNOME's
// top bar at 1x and 2x, up to 64 on large panels.
constexpr int iconSizes[] = {16, 22, 24, 32, 48, 64};

QColor markColor(Mark mark) { return qcolor(mark == Mark::failed ? Palette::alert : Palette::accentText); }

}  // namespace

QImage render(double side, double dpr, const Options& options) {
    const int pixels = qRound(side * dpr);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QColor ink = qcolor(options.darkBar ? Palette::text : Palette::inkOnLight);
    // A little margin: hosts draw items edge to edge, and the blades would
    // touch the neighbouring icon.
    const double fanSide = side * 0.86;
    const QImage fan = SymbolIcons::image("fan.fill", fanSide, ink, dpr);
    if (!fan.isNull()) {
        const double w = fan.width() / dpr, h = fan.height() / dpr;
        p.drawImage(QRectF((side - w) / 2, (side - h) / 2, w, h), fan);
    }

    if (options.mark != Mark::none) {
        // Cut out of the fan with a ring of the bar's colour, so the dot
        // stays a dot and does not merge with the blades.
        const double d = side * 0.42, ring = std::max(1.0, side * 0.07);
        const QRectF dot(side - d, side - d, d, d);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(dot.adjusted(-ring, -ring, ring, ring));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setBrush(markColor(options.mark));
        p.drawEllipse(dot);
    }
    return image;
}

QIcon icon(const Options& options) {
    QIcon result;
    for (int size : iconSizes) result.addPixmap(QPixmap::fromImage(render(size, 1.0, options)));
    return result;
}

}  // namespace ventiq::TrayIconRenderer
