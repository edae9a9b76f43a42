/*
 * These tests check the combo helpers. TComboBoxStrings serves a combo's rows and their integer
 * codes straight from the combo. ComboIntValue and SelectComboText match a combo's text against
 * its rows ignoring case and move the selection to match. The last tests check rectangle helpers,
 * whose coordinates wrap around at the ends of the 32-bit range. The fixture builds the editable
 * three-row combo once per test, and each test wraps it in a fresh adapter.
 */
#include <gtest/gtest.h>
#include <limits>

#include <QComboBox>
#include <QSignalSpy>

#include "core/Exceptions.h"
#include "gui/ComboBoxStrings.h"
#include "gui/CustomComboBox.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "mToolEdit.h"

namespace {

// This runs at static initialization, so whatever Install sets up is in place before the first
// test builds a widget.
const bool qtApp = QtTestApplication::Install();

// An editable combo with three coded rows, as the form's code lists are.
class ComboTest : public testing::Test
{
protected:
    void SetUp() override
    {
        combo.setEditable(true);
        // The adapter is local, but the rows it adds stay in the combo, so later adapters over the
        // same combo see all three.
        TComboBoxStrings rows(&combo);
        rows.AddObject(u"BCG"_qs, 10);
        rows.AddObject(u"Hepatite B"_qs, 20);
        rows.AddObject(u"Febre Amarela"_qs, 30);
    }

    QComboBox combo;
};

TEST(ComboBoxStrings, AddingRowsKeepsTextAndSelection)
{
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "list only");
        QComboBox combo;
        combo.setEditable(editable);
        if (editable)
            combo.setEditText(u"Vacina salva"_qs);
        // A plain list-only QComboBox selects its first row when one is added. The spy and the
        // index check show the adapter selects nothing and emits no index change in either mode.
        QSignalSpy indexChanges(&combo, &QComboBox::currentIndexChanged);
        TComboBoxStrings rows(&combo);
        rows.AddObject(u"BCG"_qs, 10);
        rows.Add(u"Hepatite B"_qs);
        EXPECT_EQ(combo.currentIndex(), -1);
        EXPECT_EQ(combo.currentText(), editable ? u"Vacina salva"_qs : QString());
        EXPECT_EQ(indexChanges.count(), 0);
        EXPECT_EQ(rows.Count(), 2);
        EXPECT_EQ(rows.Objects(0), 10);
        // A row added without an object has the code 0.
        EXPECT_EQ(rows.Objects(1), 0);
    }
}

// The list only refers to its combo; once the combo is gone every operation on rows is an
// error, adding one included, and none reaches the destroyed combo.
TEST(ComboBoxStrings, AListWhoseComboIsGoneRefusesEveryChange)
{
    auto* combo = new QComboBox;
    TComboBoxStrings rows(combo);
    rows.AddObject(u"BCG"_qs, 10);
    // The adapter outlives its combo here: Count reports 0, every change throws EStringListError,
    // and Clear does nothing.
    delete combo;

    EXPECT_EQ(rows.Count(), 0);
    EXPECT_THROW(rows.Add(u"Hepatite B"_qs), EStringListError);
    EXPECT_THROW(rows.Insert(0, u"Hepatite B"_qs), EStringListError);
    EXPECT_THROW(rows.Get(0), EStringListError);
    EXPECT_THROW(rows.Delete(0), EStringListError);
    EXPECT_NO_THROW(rows.Clear());
}

TEST_F(ComboTest, RowsServedStraightFromTheCombo)
{
    TComboBoxStrings rows(&combo);
    combo.setCurrentIndex(1);
    // Codes travel with their rows, so code 30 is now found at index 3, one place further down.
    rows.InsertObject(0, u"Tríplice"_qs, 40); // before the selected row: it moves along
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.itemText(0), u"Tríplice"_qs);
    // IndexOf ignores letter case: "hepatite b" finds "Hepatite B".
    EXPECT_EQ(rows.IndexOf(u"hepatite b"_qs), 2);
    EXPECT_EQ(rows.IndexOfObject(30), 3);
    rows.PutObject(3, 31);
    EXPECT_EQ(rows.Objects(3), 31);

    rows.Delete(2); // the selected row goes: no row is selected, the text stays
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), u"Hepatite B"_qs);

    combo.setCurrentIndex(0);
    // Clear empties the rows but keeps the edit text of the row that was selected before.
    rows.Clear();
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentText(), u"Tríplice"_qs);
    EXPECT_THROW(rows.Get(0), EStringListError);
    // After Clear the only valid insert position is 0, so position 1 is out of range.
    EXPECT_THROW(rows.InsertObject(1, u"x"_qs, 0), EStringListError);
}

TEST_F(ComboTest, ComboIntValueCases)
{
    const struct
    {
        const char* name;
        int selected;
        const char16_t* text; // nullptr: the selected row's own text
        int value;
        int selectedAfter;
    } cases[] = {
        {"row and text in step", 1, nullptr, 20, 1},
        {"text names another row but for case", 0, u"hepatite b", 20, 1},
        {"text in no row", 0, u"Gripe", -5, 0},
        {"no selection, empty text", -1, u"", -5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        combo.setCurrentIndex(c.selected);
        if (c.text)
            combo.setEditText(QString::fromUtf16(c.text));
        // In the second case row 0 is selected but the text names row 1 apart from case, so the
        // code 20 comes from the text and the selection moves to 1. Text that matches no row gives
        // the default -5 and leaves the selection alone.
        EXPECT_EQ(ComboIntValue(&combo, -5), c.value);
        EXPECT_EQ(combo.currentIndex(), c.selectedAfter);
    }
}

TEST_F(ComboTest, SelectComboTextCases)
{
    combo.setCurrentIndex(-1);
    // The match ignores case, and the combo then shows the row's own spelling.
    EXPECT_EQ(SelectComboText(&combo, u"febre amarela"_qs), 2);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.currentText(), u"Febre Amarela"_qs);

    // Text that matches no row deselects, and the call returns -1.
    EXPECT_EQ(SelectComboText(&combo, u"Nenhuma"_qs), -1);
    EXPECT_EQ(combo.currentIndex(), -1);

    // With no row selected before, the text given stays.
    EXPECT_EQ(SelectComboText(&combo, u"Digitada"_qs), -1);
    EXPECT_EQ(combo.currentText(), u"Digitada"_qs);
}

TEST(SelectComboText, TypeAheadComboClearsItsTextForNoRow)
{
    TSimpleSmartCombo smart;
    smart.AddInteger(u"BCG"_qs, 10);
    EXPECT_EQ(SelectComboText(&smart, u"Digitada"_qs), -1);
    EXPECT_EQ(smart.Text(), QString());
    EXPECT_EQ(SelectComboText(&smart, u"bcg"_qs), 0);
    // Once a row is selected by text, its code is read back through the same matching.
    EXPECT_EQ(ComboIntValue(&smart, 0), 10);
}

// Any combo with its own row selection is served through it, not only the type-ahead one.
class RecordingCombo : public TCustomComboBox
{
    Q_OBJECT

public:
    using TCustomComboBox::TCustomComboBox;

    // Each index asked for is recorded before being forwarded, so the selection still happens.
    void SetItemIndex(int Value) override
    {
        asked << Value;
        TCustomComboBox::SetItemIndex(Value);
    }

    QList<int> asked;
};

TEST(SelectComboText, ACombosOwnRowSelectionIsUsed)
{
    RecordingCombo combo;
    combo.setEditable(true);
    TComboBoxStrings rows(&combo);
    rows.AddObject(u"BCG"_qs, 10);
    rows.AddObject(u"Hepatite B"_qs, 20);

    EXPECT_EQ(SelectComboText(&combo, u"hepatite b"_qs), 1);
    EXPECT_EQ(SelectComboText(&combo, u"Gripe"_qs), -1);
    combo.setEditText(u"bcg"_qs);
    EXPECT_EQ(ComboIntValue(&combo, -5), 10);

    // The three entries are 1 for "hepatite b", -1 for "Gripe", and 0 from ComboIntValue resyncing
    // the selection to "bcg". This shows the value lookup also selects through SetItemIndex.
    EXPECT_EQ(combo.asked, (QList<int>{1, -1, 0}));
}

TEST(Rectangles, MoveInflateOffset)
{
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    enum Op
    {
        Move,
        Inflate,
        Offset
    };
    const struct
    {
        const char* what;
        Op op;
        TRect start;
        int a, b, c, d;
        TRect expected;
    } cases[] = {
        {"move to the origin", Move, {10, 20, 30, 50}, 0, 0, 0, 0, {0, 0, 20, 30}},
        {"one pixel wider on every side", Inflate, {0, 0, 20, 30}, -1, -1, 1, 1, {-1, -1, 21, 31}},
        {"offset", Offset, {-1, -1, 21, 31}, 5, -3, 0, 0, {4, -4, 26, 28}},
        // Past the ends of the 32-bit range the coordinates wrap around.
        {"move across the whole range",
         Move,
         {-2000000000, -2000000000, 2000000000, 2000000000},
         2000000000,
         2000000000,
         0,
         0,
         {2000000000, 2000000000, 1705032704, 1705032704}},
        {"move from the lowest to the highest",
         Move,
         {Min, Min, Max, Max},
         Max,
         Max,
         0,
         0,
         {Max, Max, Max - 1, Max - 1}},
        {"inflate past both ends", Inflate, {Max, Min, 0, 0}, 1, -1, Max, Min, {Min, Max, Max, Min}},
        {"inflate by large deltas",
         Inflate,
         {2000000000, -2000000000, 2000000000, -2000000000},
         2000000000,
         -2000000000,
         -1,
         1,
         {-294967296, 294967296, 1999999999, -1999999999}},
        {"offset past both ends", Offset, {1, 1, 1, 1}, Max, Min, 0, 0, {Min, -2147483647, Min, -2147483647}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRect r = c.start;
        switch (c.op) {
        case Move:
            // MoveRectTo keeps width and height. The width of -2000000000..2000000000 wraps to
            // -294967296, and 2000000000 plus that gives 1705032704.
            MoveRectTo(r, c.a, c.b);
            break;
        case Inflate:
            // Each of the four deltas is added to its own side. For example, a left of 2000000000
            // plus 2000000000 wraps to -294967296.
            InflateRectBy(r, c.a, c.b, c.c, c.d);
            break;
        case Offset:
            // Both corners shift by the same amounts: 1 + Max wraps to Min, and 1 + Min gives
            // -2147483647.
            OffsetRectBy(r, c.a, c.b);
            break;
        }
        EXPECT_EQ(r, c.expected);
    }
}

TEST(Rectangles, PointStrictlyInside)
{
    const TRect r{0, 0, 10, 10};
    const struct
    {
        TPoint p;
        bool inside;
    } cases[] = {
        {{0, 5}, false}, {{10, 5}, false}, {{5, 0}, false},  {{5, 10}, false},
        {{1, 1}, true},  {{9, 9}, true},   {{-1, 5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.X << "," << c.p.Y);
        // Points on any edge count as outside, so only coordinates 1 to 9 lie inside the 0..10
        // square.
        EXPECT_EQ(PtInRectStrict(r, c.p), c.inside);
    }
    // IfThenInt returns its second argument when the condition holds and its third otherwise.
    EXPECT_EQ(IfThenInt(true, 1, 2), 1);
    EXPECT_EQ(IfThenInt(false, 1, 2), 2);
}

} // namespace

#include "test_ComboHelpers.moc"
