/*
 * Shows a menu-bar image on a rounded panel. show() stores the image, tinted in the text colour
 * when it is a template, along with its width in points, and then asks for a new layout and a
 * repaint. The width hint follows that point width, and painting centres the image at its logical
 * size.
 */
#include "windows/settings/MenuBarPreviewView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "settings/SettingsStyle.h"
#include "viewkit/MenuBarRenderer.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"

namespace ventiq {

MenuBarPreviewView::MenuBarPreviewView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MenuBarPreviewView::show(const QImage& image, double widthPoints, bool isTemplate) {
    tinted_ = isTemplate;
    image_ = isTemplate ? MenuBarRenderer::tinted(image, qcolor(Palette::text)) : image;
    imageWidth_ = widthPoints;
    // sizeHint depends on imageWidth_, so the layout has to be told when it changes.
    updateGeometry();
    update();
}

QSize MenuBarPreviewView::sizeHint() const {
    // The width is the image width plus wz(16) of margin, but never less than wz(96). A 100-point
    // image gives 100 + wz(16).
    const double w = std::max(imageWidth_ + wz(16), wz(96));
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(wz(32)))};
}

void MenuBarPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()), wz(6), wz(6));
    p.fillPath(body, qcolor(Palette::segmentBg));
    if (image_.isNull()) return;
    // A ratio that is not positive counts as 1, so dividing the pixel size by it below always
    // gives the logical size.
    const double dpr = image_.devicePixelRatio() > 0 ? image_.devicePixelRatio() : 1.0;
    const QSizeF size = QSizeF(image_.size()) / dpr;
    // Centred: the view is the image plus its margins, or wider when the image is small.
    const double x = (width() - size.width()) / 2;
    p.drawImage(QRectF(x, (height() - size.height()) / 2, size.width(), size.height()), image_);
}

}  // namespace ventiq
