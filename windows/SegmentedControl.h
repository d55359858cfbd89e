#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>

namespace ventiq {

// A row of equal segments with one selected, in the windows' dark look.
// onSelect runs only for the user's choice, not for setSelectedSegment.
class SegmentedControl : public QWidget {
public:
    // At least width wide, and wider where a label would not fit its segment.
    SegmentedControl(const QStringList& labels, int width, int height, QWidget* parent = nullptr);

    int selectedSegment() const { return selected_; }
    void setSelectedSegment(int index);
    const QStringList& labels() const { return labels_; }
    // The text drawn in a segment: its label, shortened only if it cannot fit.
    QString shownLabel(int index) const;
    // The segment under a point in widget coordinates, or -1.
    int segmentAt(const QPoint& point) const;
    // Chooses a segment as a click does; a disabled segment is not chosen.
    void choose(int index);
    // A disabled segment is drawn dimmed and cannot be chosen.
    void setSegmentEnabled(int index, bool enabled);
    bool isSegmentEnabled(int index) const;

    std::function<void(int)> onSelect;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF segmentRect(int index) const;

    QStringList labels_;
    QList<bool> disabled_;
    int selected_ = -1;
};

}  // namespace ventiq
