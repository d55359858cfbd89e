/*
 * Checks the tray item's picture by sampling its pixels. The fan's ink is the most frequent fully
 * opaque colour of the upper left quarter, the mark's colour is read at its centre, and the drawn
 * share counts pixels more than half opaque. Each option set is rendered as a 22-point square at
 * 1x and at 2x. A second test checks that the icon holds a pixmap for each size trays ask for.
 */
#include <gtest/gtest.h>

#include <QColor>

#include <map>
#include <optional>
#include <string>

#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/TrayIconRenderer.h"
#include "viewkit/tests/QtTestApp.h"

namespace ventiq {
namespace {

using TrayIconRenderer::Mark;

// The most frequent opaque colour of the image's upper left quarter, where
// only the fan is drawn.
QColor fanInk(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height() / 2; ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            if (qAlpha(image.pixel(x, y)) == 255) ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = 0;
    // The map is walked in key order and the comparison is strict, so on a tie the lowest colour
    // value wins.
    for (auto [rgb, n] : counts)
        if (n > most) best = rgb, most = n;
    return QColor::fromRgba(best);
}

// The colour at the centre of the mark, in the lower right corner.
QColor markColor(const QImage& image) {
    // The dot's diameter is 0.42 of the side, and its centre lies 0.21 of the side in from the
    // right and bottom. At 22 pixels, 22 * 21 / 100 = 4 in integer division gives 18; at 44 pixels
    // it gives 35.
    const int at = image.width() - image.width() * 21 / 100;
    return image.pixelColor(at, at);
}

double opaqueShare(const QImage& image) {
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
    return double(opaque) / (image.width() * image.height());
}

class TrayIconRendererTest : public ::testing::Test {
protected:
    // QPixmap, which icon() uses, needs a Qt GUI application to exist.
    void SetUp() override { testing::qtTestApp(); }
};

TEST_F(TrayIconRendererTest, ASquareFanInTheBarsInkWithTheStateAsAMark) {
    struct Case {
        const char* name;
        TrayIconRenderer::Options options;
        QColor ink;
        std::optional<QColor> mark;
    };
    const Case cases[] = {
        {"dark bar", {true, Mark::none}, qcolor(Palette::text), std::nullopt},
        {"light bar", {false, Mark::none}, qcolor(Palette::inkOnLight), std::nullopt},
        {"forced", {true, Mark::forced}, qcolor(Palette::text), qcolor(Palette::accentText)},
        {"failed on a light bar", {false, Mark::failed}, qcolor(Palette::inkOnLight), qcolor(Palette::alert)},
    };
    for (const Case& c : cases) {
        for (const double dpr : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dpr));
            const QImage image = TrayIconRenderer::render(22, dpr, c.options);
            // The image is side times ratio pixels on each edge, so 44 at 2x, while its
            // device-pixel ratio keeps it 22 points.
            EXPECT_EQ(image.size(), QSize(int(22 * dpr), int(22 * dpr)));
            EXPECT_EQ(image.devicePixelRatio(), dpr);
            EXPECT_EQ(fanInk(image).rgb(), c.ink.rgb());
            // A fan that reads: a good part of the square is drawn, and the
            // corners are left clear for the bar.
            EXPECT_GT(opaqueShare(image), 0.2);
            // The fan is drawn round and centred at 0.86 of the side, so the top left pixel stays
            // clear.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            if (c.mark)
                EXPECT_EQ(markColor(image).rgb(), c.mark->rgb());
            else
                EXPECT_NE(markColor(image).rgb(), qcolor(Palette::accentText).rgb());
        }
    }
}

TEST_F(TrayIconRendererTest, TheIconCarriesEverySizeTraysAskFor) {
    // The default options are a dark bar and no mark.
    const QIcon icon = TrayIconRenderer::icon({});
    for (int size : {16, 22, 24, 32, 48, 64})
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
}

}  // namespace
}  // namespace ventiq
