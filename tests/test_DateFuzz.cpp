#include <gtest/gtest.h>
#include <random>

#include "core/Clock.h"
#include "core/DateConvert.h"
#include "core/DateUtils.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "BrazilianDates.h"
#include "OV.Classes.h"
#include "OV.Procs.h"

namespace {

// Texts built mostly from what dates and number lists are made of, with a share of anything else:
// controls, accented letters, far-away characters and lone surrogates.
class TextSource
{
public:
    explicit TextSource(std::uint32_t seed)
        : m_random(seed)
    {}

    QString next() { return pick(0, 1) == 0 ? dateShaped() : anyText(); }

private:
    // Runs of digits joined by separators, so that many texts come close to a date or a time.
    QString dateShaped()
    {
        static const char16_t separators[] = u"//////::- \t";
        QString text;
        const int pieces = pick(2, 4);
        for (int p = 0; p < pieces; ++p) {
            if (p > 0)
                text += QChar(separators[pick(0, static_cast<int>(std::size(separators)) - 2)]);
            const int digits = pick(0, 3) > 0 ? pick(1, 2) : pick(0, 5);
            for (int d = 0; d < digits; ++d)
                text += QChar(static_cast<char16_t>(u'0' + pick(0, 9)));
        }
        return text;
    }

    QString anyText()
    {
        static const char16_t common[] = u"0123456789012345678901234567//::,, -+\t\nax\u00e3\u00c7";
        const int length = pick(0, 24);
        QString text;
        for (int i = 0; i < length; ++i) {
            switch (pick(0, 9)) {
            case 0:
                text += QChar(static_cast<char16_t>(pick(0, 0x1f)));
                break;
            case 1:
                text += QChar(static_cast<char16_t>(pick(0x80, 0xffff)));
                break;
            default:
                text += QChar(common[pick(0, static_cast<int>(std::size(common)) - 2)]);
            }
        }
        return text;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    std::mt19937 m_random;
};

class Fuzz : public BrazilianDates
{
protected:
    Fuzz()
        : BrazilianDates(EncodeDate(2024, 3, 15) + 0.25)
    {}
};

// Only the documented failures may come out; anything else fails the test by escaping it.
template <typename F> void expectOnlyDocumentedFailures(const QString& text, F call)
{
    try {
        call();
    } catch (const EConvertError&) {
    } catch (const EOVValidaException&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "'" << text.toStdString() << "': " << e.what();
    }
}

bool withinCalendar(TDateTime d)
{
    return d >= EncodeDate(1, 1, 1) && d < EncodeDate(9999, 12, 31) + 1;
}

} // namespace

TEST_F(Fuzz, RandomTextsGiveDatesOrDocumentedFailures)
{
    TextSource source(20240315u);
    int converted = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString text = source.next();

        // Silent forms never raise and answer NullDate or a date of the calendar.
        EXPECT_TRUE(withinCalendar(TextToDate(text, true))) << text.toStdString();
        EXPECT_TRUE(withinCalendar(TextToDateTime(text, true))) << text.toStdString();

        TDateTime parsed = -1;
        if (TryStrToDate(text, parsed)) {
            ++converted;
            EXPECT_TRUE(withinCalendar(parsed)) << text.toStdString();
            EXPECT_EQ(StrToDate(text), parsed);
        } else {
            EXPECT_THROW(StrToDate(text), EConvertError) << text.toStdString();
        }

        expectOnlyDocumentedFailures(text, [&] { StrToDateComplete(text, QStringLiteral("dd/mm/yyyy")); });
        expectOnlyDocumentedFailures(text, [&] { TextToDate(text, false); });
        expectOnlyDocumentedFailures(text, [&] { TextToDateTime(text, false); });
        expectOnlyDocumentedFailures(text, [&] { StrToTime(text); });

        // Whatever a comma text holds, the values read back from their own comma text unchanged.
        const TIntList list(text);
        EXPECT_EQ(TIntList(list.CommaText()).CommaText(), list.CommaText()) << text.toStdString();
    }
    EXPECT_GT(converted, 500); // the texts do reach the conversions' inner paths
}
