#include <gtest/gtest.h>
#include <set>

#include <QString>

#include "CodeLists.h"
#include "Collation.h"
#include "OV.Procs.VCL.h"
#include "OV.Procs.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "Strings.h"
#include "mToolEdit.h"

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

// Saved field values hold these texts, so a changed character loses the user's choice.
TEST(CodeLists, TextsThatAreEasyToGetWrongAreExact)
{
    struct Row
    {
        std::span<const TCodeListRow> (*list)();
        int position;
        const char16_t* text;
        int code;
    };
    const Row cases[] = {
        {VaccineCodeList, 0, u"IGHT - Imunoglobulina humana antitétano", 1},
        {VaccineCodeList, 29, u"FTp - Vacina febre tifóide", 30},
        {VaccineCodeList, 84,
         u"COVID-19 ASTRAZENECA/FIOCRUZ - COVISHIELD - Vacina Covid-19 ASTRAZENECA/FIOCRUZ - COVISHIELD, recombinante",
         85},
        {VaccineCodeList, 93, u"DILCOV - Diluente Covid-19", 94},
        {VaccineCodeList, 94, u"COVID-19 SINOVAC - CORONAVAC - VacinaCOVID-19 SINOVAC - CORONAVAC inativada", 98},
        {ManufacturerCodeList, 0, u"BERNA", 2769},
        {ManufacturerCodeList, 10, u"F.A.P.", 151},
        {ManufacturerCodeList, 32, u"Life Sciences-LG", 22942},
        {SiteCodeList, 0, u"Déltoide Direito", 1},
        {SiteCodeList, 1, u"Deltóide Esquerdo", 2},
        {SiteCodeList, 6, u"Glúteo", 7},
        {RouteCodeList, 0, u"Intradérmica", 10885},
        {RouteCodeList, 1, u"Intramuscular", 10890},
        {RouteCodeList, 2, u"Subcutânea", 10916},
    };
    for (const Row& c : cases) {
        const QString expected = QString::fromUtf16(c.text);
        SCOPED_TRACE(expected.toStdString());
        const TCodeListRow& row = c.list()[c.position];
        EXPECT_EQ(row.text.toString(), expected);
        EXPECT_EQ(row.code, c.code);
    }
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
