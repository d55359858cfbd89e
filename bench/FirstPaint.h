#pragma once
// Notes the first paint of the widget it is installed on, for the benchmarks
// that time a window from building it to what the user first sees.
#include <QEvent>
#include <QObject>

namespace ventiq::bench {

class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace ventiq::bench
