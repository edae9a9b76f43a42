#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "core/Collation.h"
#include "core/Strings.h"
#include "gui/ExceptionGuard.h"
#include "CodeLists.h"
#include "OV.Procs.VCL.h"
#include "OV.Procs.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "WindowControls.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

const bool qtApp = QtTestApplication::Install();

struct ListCase
{
    const char* name;
    std::span<const TCodeListRow> (*list)();
    int rows;
};

const ListCase kLists[] = {
    {"vaccines", VaccineCodeList, 95},
    {"manufacturers", ManufacturerCodeList, 33},
    {"sites", SiteCodeList, 8},
    {"routes", RouteCodeList, 3},
};

// A row is found again by its text ignoring case, and its code is what the document sends, so
// two rows may share neither, and 0 (no row) may be nobody's code.
TEST(CodeLists, RowsAreFoundByTextAndCodeWithoutAmbiguity)
{
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.name);
        const auto rows = c.list();
        EXPECT_EQ(static_cast<int>(rows.size()), c.rows);
        std::set<int> codes;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].text.toString().toStdString());
            EXPECT_NE(rows[i].code, 0);
            EXPECT_TRUE(codes.insert(rows[i].code).second) << "code used twice";
            EXPECT_EQ(rows[i].text.trimmed(), rows[i].text) << "blanks at an end";
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(AnsiCompareText(rows[i].text.toString(), rows[j].text.toString()), 0);
        }
    }
}

TEST(CodeLists, VaccineCodesRunOneToNinetyFourThenNinetyEight)
{
    const auto rows = VaccineCodeList();
    for (int i = 0; i < 94; ++i)
        EXPECT_EQ(rows[i].code, i + 1) << "row " << i + 1;
    EXPECT_EQ(rows[94].code, 98);
}

struct ExpectedRow
{
    int code;
    QString text;
};

// The rows of tests/data/NAME.tsv, one "code<TAB>text" line each, in order.
std::vector<ExpectedRow> ReadRows(const char* name)
{
    std::vector<ExpectedRow> rows;
    QFile file(QStringLiteral(CALMORA_TEST_DATA_DIR "/%1.tsv").arg(QLatin1StringView(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return rows;
    }
    const QString content = QString::fromUtf8(file.readAll());
    for (const QString& line : content.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        bool ok = false;
        const int code = line.left(tab).toInt(&ok);
        if (tab < 0 || !ok) {
            ADD_FAILURE() << "bad line in " << name << ".tsv: " << line.toStdString();
            continue;
        }
        rows.push_back({code, line.mid(tab + 1)});
    }
    return rows;
}

// The window's four combos hold exactly the rows of the independent lists: every text to the
// character, every code, in order, whatever text a combo was restored with. Saved field values hold
// these texts and the document sends these codes.
TEST(CodeLists, WindowCombosHoldExactlyTheListedRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("CalmoraRNDS.ini"));
    IniWriteString(ini, QStringLiteral("RNDS"), QStringLiteral("cmbVac"), QStringLiteral("Vacina que não existe"),
                   false);
    IniWriteString(ini, QStringLiteral("RNDS"), QStringLiteral("cmbVia"), QStringLiteral("Intramuscular"), false);

    OVProcsVCLInitialize();
    std::vector<QString> creationErrors;
    const TExceptionBoxFunction previous =
        SetExceptionBoxFunction([&](const QString&, const QString& text) { creationErrors.push_back(text); });
    const auto window = std::make_unique<TwMain>(nullptr, ini);
    SetExceptionBoxFunction(previous);
    EXPECT_TRUE(creationErrors.empty());
    const WindowControls controls(*window);

    const struct
    {
        const char* data;
        TSimpleSmartCombo* combo;
    } lists[] = {
        {"vaccines", controls.cmbVac},
        {"manufacturers", controls.cmbFab},
        {"sites", controls.cmbLoc},
        {"routes", controls.cmbVia},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.data);
        const std::vector<ExpectedRow> expected = ReadRows(list.data);
        ASSERT_FALSE(expected.empty());
        const TStrings& rows = list.combo->Items();
        ASSERT_EQ(rows.Count(), static_cast<int>(expected.size()));
        for (int i = 0; i < rows.Count(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << expected[i].text.toStdString());
            EXPECT_EQ(rows.Strings(i), expected[i].text);
            EXPECT_EQ(ObjectAsInt(rows, i), expected[i].code);
        }
    }
    EXPECT_EQ(controls.cmbVac->Text(), QStringLiteral("Vacina que não existe"));
    EXPECT_EQ(ComboIntValue(controls.cmbVac, 0), 0);
    EXPECT_EQ(ComboIntValue(controls.cmbVia, 0), 10890);
}

TEST(CodeLists, FillingReplacesTheRowsInOrderWithTheirCodes)
{
    TStringList rows;
    rows.AddObject(QStringLiteral("left over"), 7);
    FillCodeList(rows, RouteCodeList());
    ASSERT_EQ(rows.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows.Strings(i), RouteCodeList()[i].text.toString());
        EXPECT_EQ(ObjectAsInt(rows, i), RouteCodeList()[i].code);
    }
}

// The combo box gets its saved text before its rows; filling must neither change that text nor
// select a row, and the code is then found by the text alone.
TEST(CodeLists, FillingAComboKeepsItsTextAndTheCodeFollowsTheText)
{
    struct Case
    {
        const char16_t* text;
        int code;
    };
    const Case cases[] = {
        {u"Intramuscular", 10890},
        {u"SUBCUTÂNEA", 10916},
        {u"Intravenosa", 0},
        {u"", 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        TSimpleSmartCombo combo;
        combo.SetText(text);
        FillCodeList(combo.Items(), RouteCodeList());
        FillCodeList(combo.Items(), RouteCodeList());
        EXPECT_EQ(combo.count(), 3);
        EXPECT_EQ(combo.Text(), text);
        EXPECT_EQ(combo.currentIndex(), -1);
        EXPECT_EQ(ComboIntValue(&combo, 0), c.code);
    }
}

} // namespace
