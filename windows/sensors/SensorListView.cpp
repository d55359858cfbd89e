/*
 * Shows a title, a note and a rounded card that holds a column header and a scroll area. The
 * scrolled document stacks one SensorRowView per sensor, then a section header and the disk rows
 * when the snapshot has disks. apply() builds the ordered list of row ids and compares it with the
 * list last shown. When they match, the existing rows are updated in place; otherwise rebuild()
 * replaces every widget in the stack. Geometry is set by hand in resizeEvent and layoutCard and
 * mirrored for right-to-left layouts through QStyle::visualRect.
 */
#include "windows/sensors/SensorListView.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "settings/AppLanguage.h"
#include "settings/L10n.h"
#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ViewHelpers.h"
#include "windows/sensors/SensorListStyle.h"
#include "windows/sensors/SensorRowView.h"
#include "windows/sensors/SensorSectionHeaderView.h"
#include "windows/WindowStyle.h"

namespace ventiq {

namespace Style = SensorListStyle;

namespace {

QString l10n(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// Sits in the id list between rows and disks, so adding or removing the disk section, or moving an
// id across it, counts as a change even when the ids themselves are the same.
const char* const disksMarker = "__disks__";

// The rounded card behind the column header and the rows.
class CardView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintCard(this, 12); }
};

}  // namespace

SensorListView::SensorListView(QWidget* parent) : QWidget(parent) {
    titleLabel_ = makeLabel(l10n("sensorListTitle"), 12, QFont::DemiBold, Palette::secondary);
    titleLabel_->setParent(this);
    noteLabel_ = makeLabel(l10n("sensorListNote"), 10.5, QFont::Normal, Palette::secondary.withAlpha(0.75));
    noteLabel_->setParent(this);

    card_ = new CardView(this);
    colName_ = makeLabel(l10n("sensorColSensor"), 11, QFont::DemiBold, Palette::secondary);
    colName_->setParent(card_);
    colTemp_ = makeLabel(tempHeader(false), 11, QFont::DemiBold, Palette::secondary);
    colTemp_->setParent(card_);
    colTemp_->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    headerLine_ = makeHairline();
    headerLine_->setParent(card_);

    scroll_ = new QScrollArea(card_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    styleOverlayScroll(scroll_);
    doc_ = new FlippedView();
    stack_ = new QVBoxLayout(doc_);
    stack_->setContentsMargins(0, 0, 0, Style::cardBottomPad);
    stack_->setSpacing(0);
    // The stretch is always the stack's last item; it keeps the rows packed at the top, and
    // rebuild() inserts before it and never removes it.
    stack_->addStretch(1);
    scroll_->setWidget(doc_);
    // A scroll area fills its document; the card shows through instead.
    doc_->setAutoFillBackground(false);

    emptyLabel_ = makeLabel(l10n("sensorListEmpty"), 12, QFont::Normal, Palette::secondary);
    emptyLabel_->setParent(card_);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->hide();
}

QString SensorListView::tempHeader(bool fahrenheit) {
    return l10n("sensorColTemp") + QStringLiteral(" \u00B0") + (fahrenheit ? QLatin1Char('F') : QLatin1Char('C'));
}

void SensorListView::apply(const SensorListSnapshot& snapshot, bool fahrenheit) {
    snapshot_ = snapshot;
    fahrenheit_ = fahrenheit;
    colTemp_->setText(tempHeader(fahrenheit));
    // The header text, the unit and the empty state are refreshed on every apply, on both the
    // in-place path and the rebuild path.
    emptyLabel_->setVisible(snapshot.isEmpty());

    std::vector<std::string> ids;
    ids.reserve(snapshot.rows.size() + snapshot.disks.size() + 1);
    for (const SensorRow& row : snapshot.rows) ids.push_back(row.id);
    if (!snapshot.disks.empty()) {
        ids.emplace_back(disksMarker);
        for (const SensorRow& disk : snapshot.disks) ids.push_back(disk.id);
    }

    // Equal id lists mean equal counts in the same order, so rowViews_ (rows, then disks, with no
    // marker) can be walked with a single index; a switch between °C and °F alone also goes
    // through this path.
    if (ids == shownIDs_) {
        size_t i = 0;
        for (const SensorRow& row : snapshot.rows) rowViews_[i++]->update(row, fahrenheit);
        for (const SensorRow& disk : snapshot.disks) rowViews_[i++]->update(disk, fahrenheit);
        return;
    }
    shownIDs_ = std::move(ids);
    rebuild(shownIDs_);
}

// The ids argument is not read; the rows come from snapshot_ and fahrenheit_, so apply() must
// store both before calling this.
void SensorListView::rebuild(const std::vector<std::string>&) {
    // Painting is held off until the stack is complete, so a half-rebuilt list is never drawn.
    doc_->setUpdatesEnabled(false);
    // Deletes every row and section header widget, leaving only the trailing stretch.
    while (stack_->count() > 1) {
        QLayoutItem* item = stack_->takeAt(0);
        delete item->widget();
        delete item;
    }
    rowViews_.clear();

    auto add = [this](QWidget* view) { stack_->insertWidget(stack_->count() - 1, view); };
    int i = 0;
    for (const SensorRow& row : snapshot_.rows) {
        // Odd positions are striped; the disk rows restart their count at zero, so the first disk
        // row is never striped.
        auto* view = new SensorRowView(row, i++ % 2 == 1, fahrenheit_, doc_);
        add(view);
        rowViews_.push_back(view);
    }
    if (!snapshot_.disks.empty()) {
        add(new SensorSectionHeaderView(l10n("sensorDisksHeader"), doc_));
        int d = 0;
        for (const SensorRow& disk : snapshot_.disks) {
            auto* view = new SensorRowView(disk, d++ % 2 == 1, fahrenheit_, doc_);
            add(view);
            rowViews_.push_back(view);
        }
    }
    applyLayoutDirection(doc_);
    doc_->setUpdatesEnabled(true);
}

int SensorListView::preferredHeight() const {
    // Before any data, and for an empty snapshot, it asks for 31 rows and 1 disk: 682 + 50 + 8 +
    // 63 = 803.
    if (snapshot_.isEmpty()) return Style::preferredHeight(Style::typicalRows, Style::typicalDisks);
    return Style::preferredHeight(static_cast<int>(snapshot_.rows.size()), static_cast<int>(snapshot_.disks.size()));
}

// The document's minimum hint, which covers the 22-pixel rows, any section header and the bottom
// margin of the stack.
int SensorListView::contentHeight() const { return doc_->minimumSizeHint().height(); }

QStringList SensorListView::headerTexts() const { return {colName_->text(), colTemp_->text()}; }

bool SensorListView::isShowingEmptyState() const { return !emptyLabel_->isHidden(); }

// Walks the whole stack; rebuild() adds at most one section header, so the result is 0 or 1.
int SensorListView::sectionHeaderCount() const {
    int count = 0;
    for (int i = 0; i < stack_->count(); ++i)
        if (dynamic_cast<SensorSectionHeaderView*>(stack_->itemAt(i)->widget())) ++count;
    return count;
}

void SensorListView::resizeEvent(QResizeEvent*) {
    const Qt::LayoutDirection dir = layoutDirection();
    const int w = width();
    const int titleW = titleLabel_->sizeHint().width();
    titleLabel_->setGeometry(QStyle::visualRect(dir, rect(), QRect(0, 0, titleW, Style::titleHeight)));
    // The note gets what remains after the title and an 8-pixel gap, but never more than its hint
    // and never a negative width; it sits at the far end of the title band, vertically centred in
    // it.
    const int noteW = std::min(noteLabel_->sizeHint().width(), std::max(0, w - titleW - 8));
    const int noteH = noteLabel_->sizeHint().height();
    noteLabel_->setGeometry(
        QStyle::visualRect(dir, rect(), QRect(w - noteW, (Style::titleHeight - noteH) / 2, noteW, noteH)));
    const int cardTop = Style::titleHeight + Style::titleGap;
    // The card starts 24 + 10 = 34 pixels down and takes the rest of the height, clamped at zero.
    card_->setGeometry(0, cardTop, w, std::max(0, height() - cardTop));
    layoutCard();
}

void SensorListView::layoutCard() {
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect area = card_->rect();
    const int w = area.width();
    const int side = Style::sidePad;
    const int nameW = colName_->sizeHint().width();
    const int labelH = colName_->sizeHint().height();
    // Both header labels are centred on y 14, the middle of the 28-pixel column header.
    colName_->setGeometry(QStyle::visualRect(dir, area, QRect(side, 14 - labelH / 2, nameW, labelH)));
    const int tempX = side + nameW + 8;
    // The temperature label reaches from 8 pixels past the name to the side pad; its trailing
    // alignment pushes the text against the far edge.
    const int tempW = std::max(0, w - side - tempX);
    colTemp_->setGeometry(QStyle::visualRect(dir, area, QRect(tempX, 14 - labelH / 2, tempW, labelH)));
    headerLine_->setGeometry(0, Style::columnHeaderHeight, w, 1);
    const int listTop = Style::columnHeaderHeight + 1;
    // The list starts right under the hairline at 28, that is at 29.
    scroll_->setGeometry(0, listTop, w, std::max(0, area.height() - listTop));
    const QSize emptySize = emptyLabel_->sizeHint();
    // Centred in the whole card, including the header area; centring needs no mirroring.
    emptyLabel_->setGeometry((w - emptySize.width()) / 2, (area.height() - emptySize.height()) / 2, emptySize.width(),
                             emptySize.height());
}

}  // namespace ventiq
