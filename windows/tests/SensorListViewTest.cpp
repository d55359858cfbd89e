// The sensor list: heights, headers, units, colours and in-place refresh.
#include <QScrollArea>

#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "windows/sensors/SensorListStyle.h"
#include "windows/sensors/SensorListView.h"
#include "windows/sensors/SensorRowView.h"
#include "windows/tests/WindowFixture.h"

namespace ventiq {
namespace {

namespace Style = SensorListStyle;

class SensorListViewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        list = std::make_unique<SensorListView>();
    }
    void TearDown() override {
        list.reset();
        WindowTest::TearDown();
    }
    std::unique_ptr<SensorListView> list;
};

// Each case's rowsHeight and preferred numbers follow one pattern. Every core row adds 22: 740 −
// 168 = 572 over the 26 extra rows. Adding the drive section adds 50: 168 − 118. The preferred
// height is the content height plus 63 in all three cases.
TEST_F(SensorListViewTest, HeightsFollowRowsAndDrives) {
    struct Case {
        const char* name;
        int rows;
        int disks;
        int rowsHeight;
        int preferred;
        int sectionHeaders;
    };
    const Case cases[] = {
        {"five rows and a drive", 5, 1, 168, 231, 1},
        {"five rows, no drive", 5, 0, 118, 181, 0},
        {"the biggest machine", 31, 1, 740, 803, 1},
    };
    // One size for every case, so only the snapshot differs between them.
    list->resize(400, 900);
    for (const Case& c : cases) {
        // Each apply replaces the previous case's rows. The false flag keeps Celsius, and only the
        // disk count decides whether a section header appears.
        list->apply(coreSnapshot(c.rows, c.disks), false);
        EXPECT_EQ(Style::rowsHeight(c.rows, c.disks), c.rowsHeight) << c.name;
        EXPECT_EQ(list->preferredHeight(), c.preferred) << c.name;
        EXPECT_EQ(list->contentHeight(), c.rowsHeight) << c.name;
        EXPECT_EQ(list->sectionHeaderCount(), c.sectionHeaders) << c.name;
        EXPECT_FALSE(list->isShowingEmptyState()) << c.name;
    }
}

TEST_F(SensorListViewTest, EmptySnapshotKeepsTheTypicalHeightAndSaysSo) {
    // Before any apply, the preferred height is already 803, the same as the biggest machine's 31
    // rows plus a drive.
    EXPECT_EQ(list->preferredHeight(), 803);
    EXPECT_FALSE(list->isShowingEmptyState());
    // An empty snapshot keeps that height and switches to the empty-state message with no row
    // views at all.
    list->apply(SensorListSnapshot::empty(), false);
    EXPECT_EQ(list->preferredHeight(), 803);
    EXPECT_TRUE(list->isShowingEmptyState());
    EXPECT_TRUE(list->rowViews().empty());
    // Any non-empty snapshot leaves the empty state again.
    list->apply(coreSnapshot(2), false);
    EXPECT_FALSE(list->isShowingEmptyState());
}

TEST_F(SensorListViewTest, FahrenheitChangesHeaderAndValuesWithoutRebuilding) {
    SensorListSnapshot s;
    s.rows.push_back(sensorRow("Te04", "CPU Efficiency Core 4", 43));
    list->apply(s, false);
    // The header carries the unit with a degree sign.
    EXPECT_EQ(list->headerTexts(), (QStringList{"Sensor", "Temp \u00B0C"}));
    SensorRowView* row = list->rowViews().at(0);
    EXPECT_EQ(row->shownTemp(), "43");
    EXPECT_EQ(row->shownName(), "CPU Efficiency Core 4");

    // Switching to Fahrenheit converts 43 °C to 109.4 and shows 109. The same row view object is
    // reused, and only the header, the text and the tooltip change.
    list->apply(s, true);
    EXPECT_EQ(list->headerTexts().at(1), "Temp \u00B0F");
    EXPECT_EQ(list->rowViews().at(0), row);
    EXPECT_EQ(row->shownTemp(), "109");
    EXPECT_EQ(row->toolTip(), "CPU Efficiency Core 4 \u00B7 109");
}

TEST_F(SensorListViewTest, ValuesAreColouredByTheirCelsiusReading) {
    struct Case {
        const char* name;
        std::optional<double> celsius;
        QColor color;
        QString text;
    };
    // Colour comes from the raw Celsius reading, not from the rounded text. 74.9 shows "75" but
    // stays plain text colour, while 89.9 shows "90" but is only warm. Warm starts at 75 and hot
    // at 90, both inclusive. A missing reading shows an em dash in the secondary colour.
    const Case cases[] = {
        {"just below warm", 74.9, qcolor(Palette::text), "75"},
        {"warm", 75, Style::warm(), "75"},
        {"just below hot", 89.9, Style::warm(), "90"},
        {"hot", 90, Style::hot(), "90"},
        {"unreadable", std::nullopt, qcolor(Palette::secondary), "\u2014"},
    };
    for (const Case& c : cases) {
        SensorListSnapshot s;
        s.rows.push_back(sensorRow("Tp01", "CPU Performance Core 1", c.celsius));
        list->apply(s, false);
        EXPECT_EQ(list->rowViews().at(0)->shownTempColor(), c.color) << c.name;
        EXPECT_EQ(list->rowViews().at(0)->shownTemp(), c.text) << c.name;
    }
}

TEST_F(SensorListViewTest, SameIdentifiersUpdateInPlaceOtherSetsRebuild) {
    // That snapshot gives 31 cores reading 50 to 80, plus one drive reading 41, so 32 row views.
    list->apply(coreSnapshot(31, 1, 50), false);
    const std::vector<SensorRowView*> first = list->rowViews();
    ASSERT_EQ(first.size(), 32u);

    // Only the readings change here, and the row keys stay the same. The existing views are
    // therefore updated rather than replaced.
    list->apply(coreSnapshot(31, 1, 60), false);
    EXPECT_EQ(list->rowViews(), first);
    EXPECT_EQ(first[0]->shownTemp(), "60");
    // Index 31 is the drive row, which comes after all 31 cores.
    EXPECT_EQ(first[31]->shownName(), "APPLE SSD AP2048Z");

    // Dropping one core changes the set of keys. The whole list is rebuilt, so even the first row,
    // whose key survives, gets a new view.
    list->apply(coreSnapshot(30, 1, 60), false);
    ASSERT_EQ(list->rowViews().size(), 31u);
    EXPECT_NE(list->rowViews()[0], first[0]);
}

TEST_F(SensorListViewTest, RowsKeepNamesIconsZebraAndAverageWeight) {
    SensorListSnapshot s;
    s.rows = {
        SensorRow{"hid:airport", "Airport Proximity", SensorIcon::airport, 30, false},
        SensorRow{"smc:TaLP:Ambient", "Ambient", SensorIcon::none, 25, false},
        SensorRow{"avg:cpu", "CPU Core Average", SensorIcon::cpu, 60, true},
        SensorRow{"avg:gpu", "GPU Cluster Average", SensorIcon::gpu, 53, true},
    };
    s.disks = {SensorRow{"disk:0:SSD", "SSD", SensorIcon::disk, 43, false}};
    list->apply(s, false);
    const auto& rows = list->rowViews();
    ASSERT_EQ(rows.size(), 5u);
    // Only the row with SensorIcon::none has no icon. The average flag follows the row's last
    // field. Zebra striping alternates across the core rows.
    const bool icons[] = {true, false, true, true, true};
    const bool zebra[] = {false, true, false, true, false};
    const bool average[] = {false, false, true, true, false};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->hasIcon(), icons[i]) << i;
        EXPECT_EQ(rows[i]->isZebra(), zebra[i]) << i;
        EXPECT_EQ(rows[i]->isAverage(), average[i]) << i;
    }
    EXPECT_EQ(rows[0]->shownName(), "Airport Proximity");
    // The accessible name joins the row's name and its shown reading with a space, and no unit.
    EXPECT_EQ(rows[4]->accessibleName(), "SSD 43");
}

}  // namespace
}  // namespace ventiq
