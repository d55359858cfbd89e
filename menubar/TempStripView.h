#pragma once
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace ventiq {

class ElidingLabel;

// One temperature of the strip: the value over its caption.
class TempTileView final : public QWidget {
public:
    TempTileView(const QString& caption, const QString& tooltip, QWidget* parent = nullptr);
    // Absent: "—" in the secondary colour.
    void update(std::optional<double> celsius, bool fahrenheit);
    // The lowest and highest reading of the last 10 minutes, in °C, added to
    // the tooltip; absent when nothing was read then.
    void setRecentRange(std::optional<std::pair<double, double>> range, bool fahrenheit);
    ElidingLabel* captionLabel() const { return captionLabel_; }
    ElidingLabel* valueLabel() const { return valueLabel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ElidingLabel* captionLabel_;
    ElidingLabel* valueLabel_;
    QString tooltip_;
};

// CPU peak, CPU average, SSD and battery side by side, equal widths.
class TempStripView final : public QWidget {
public:
    explicit TempStripView(QWidget* parent = nullptr);
    using Range = std::optional<std::pair<double, double>>;
    // Tile i shows value i; a tile beyond the values shows "—". Tile i's
    // tooltip shows ranges[i], the last 10 minutes, when given.
    void update(const std::vector<std::optional<double>>& values, bool fahrenheit,
                const std::vector<Range>& ranges = {});
    const std::vector<TempTileView*>& tiles() const { return tiles_; }

private:
    std::vector<TempTileView*> tiles_;
};

}  // namespace ventiq
