// The field values survive from one run to the next: each test starts the window, edits, closes
// it and starts it again, on an INI file of its own.

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "gui/Application.h"
#include "gui/ExceptionGuard.h"
#include "CodeLists.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "WindowControls.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

const bool qtApp = QtTestApplication::Install();

const QStringList kKeys = {QStringLiteral("cmbCer"),  QStringLiteral("edtCodRNDS"), QStringLiteral("edtRespInfo"),
                           QStringLiteral("edtCNES"), QStringLiteral("edtPac"),     QStringLiteral("edtUsr"),
                           QStringLiteral("edtLot"),  QStringLiteral("cmbVac"),     QStringLiteral("cmbFab"),
                           QStringLiteral("edtApl"),  QStringLiteral("edtVld"),     QStringLiteral("cmbLoc"),
                           QStringLiteral("cmbVia"),  QStringLiteral("edtDos")};

using Fields = std::map<QString, QString>;

QString TextOf(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    return qobject_cast<QComboBox*>(control)->currentText();
}

void SetTextOf(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else
        qobject_cast<QComboBox*>(control)->setEditText(text);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The INI's lines without the blank ones, in file order.
QStringList Lines(const QString& path)
{
    QStringList lines = QString::fromUtf8(ReadFile(path)).split(QRegularExpression(QStringLiteral("\r?\n")));
    lines.removeAll(QString());
    return lines;
}

// The keys of one section, in file order.
QStringList SectionKeys(const QString& path, const QString& section)
{
    QStringList keys;
    bool inside = false;
    for (const QString& line : Lines(path)) {
        if (line.startsWith(u'['))
            inside = line == u'[' + section + u']';
        else if (inside)
            keys << line.section(u'=', 0, 0);
    }
    return keys;
}

class FieldPersistence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        OVProcsVCLInitialize();
        m_previousBox = SetExceptionBoxFunction([this](const QString&, const QString& text) { m_boxes << text; });
    }

    void TearDown() override { SetExceptionBoxFunction(m_previousBox); }

    QString IniPath() const { return m_dir.filePath(QStringLiteral("CalmoraRNDS.ini")); }

    // One run of the program on path: the window is made (restoring), shown, edited by the user
    // and destroyed (saving). Returns what the fields showed when the window opened.
    Fields Run(const QString& path, const std::function<void(TwMain&, const WindowControls&)>& edit = {})
    {
        auto window = std::make_unique<TwMain>(nullptr, path);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Fields shown;
        for (const QString& key : kKeys)
            shown[key] = TextOf(window->findChild<QWidget*>(key));
        if (edit)
            edit(*window, WindowControls(*window));
        window.reset();
        return shown;
    }

    QTemporaryDir m_dir;
    QStringList m_boxes;
    TExceptionBoxFunction m_previousBox;
};

TEST_F(FieldPersistence, TheFirstRunSavesAllFourteenKeysInOrderAndTheNextRunRestoresThem)
{
    // GIVEN no file: every field opens empty
    Fields typed;
    for (int i = 0; i < kKeys.size(); ++i)
        typed[kKeys[i]] = QStringLiteral("valor %1 ção").arg(i);
    typed[QStringLiteral("cmbLoc")] = QStringLiteral("Déltoide Direito");
    typed[QStringLiteral("edtApl")] = QStringLiteral("20/08/2022");
    typed[QStringLiteral("edtDos")] = QString();
    const Fields first = Run(IniPath(), [&](TwMain& w, const WindowControls&) {
        for (const QString& key : kKeys)
            SetTextOf(w.findChild<QWidget*>(key), typed[key]);
    });
    for (const auto& [key, text] : first)
        EXPECT_TRUE(text.isEmpty()) << key.toStdString();

    // THEN the file holds the section and the 14 keys in the order of the table, empty ones too
    QStringList expected{QStringLiteral("[RNDS]")};
    for (const QString& key : kKeys)
        expected << key + u'=' + typed[key];
    EXPECT_EQ(Lines(IniPath()), expected);

    // AND the next run shows every value as it was typed
    const Fields second = Run(IniPath());
    for (const QString& key : kKeys)
        EXPECT_EQ(second.at(key), typed[key]) << key.toStdString();
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(FieldPersistence, MissingKeysOpenEmptyAndAreAllThereAfterTheRun)
{
    WriteFile(IniPath(), "[Outra]\nedtLot=nao e daqui\n[RNDS]\nedtCNES=1234567\ncmbVia=Intramuscular\n");
    const Fields shown = Run(IniPath());
    for (const QString& key : kKeys) {
        SCOPED_TRACE(key.toStdString());
        if (key == u"edtCNES")
            EXPECT_EQ(shown.at(key), QStringLiteral("1234567"));
        else if (key == u"cmbVia")
            EXPECT_EQ(shown.at(key), QStringLiteral("Intramuscular"));
        else
            EXPECT_TRUE(shown.at(key).isEmpty());
    }
    // The keys that were there keep their places; the others follow in the order of the table.
    EXPECT_TRUE(Lines(IniPath()).contains(QStringLiteral("edtLot=nao e daqui"))) << "another section was touched";
    QStringList expected{QStringLiteral("edtCNES"), QStringLiteral("cmbVia")};
    for (const QString& key : kKeys)
        if (!expected.contains(key))
            expected << key;
    EXPECT_EQ(SectionKeys(IniPath(), QStringLiteral("RNDS")), expected);
}

// What the user (or a hand edit) left in the file comes back unchanged into the control: no
// check, no lookup. A combo text of no row stays and gives the code 0.
TEST_F(FieldPersistence, RestoredTextsAreShownUnchangedAndCombosFindTheirRowByText)
{
    WriteFile(IniPath(), "[ rnds ]\r\n"
                         " CMBVAC = HepB - Vacina hepatite B\r\n"
                         "cmbFab=Fabricante que n\xc3\xa3o existe\r\n"
                         "CmbLoc= D\xc3\xa9ltoide Direito \r\n"
                         "cmbvia='intramuscular'\r\n"
                         "edtApl=31/02/2024\r\n"
                         "edtVld=amanh\xc3\xa3\r\n");
    auto window = std::make_unique<TwMain>(nullptr, IniPath());
    const WindowControls w(*window);
    const struct
    {
        TSimpleSmartCombo* combo;
        QString text;
        int code;
    } combos[] = {
        {w.cmbVac, QStringLiteral("HepB - Vacina hepatite B"), 9},
        {w.cmbFab, QStringLiteral("Fabricante que não existe"), 0},
        {w.cmbLoc, QStringLiteral("Déltoide Direito"), 1},
        {w.cmbVia, QStringLiteral("intramuscular"), 10890},
    };
    for (const auto& c : combos) {
        SCOPED_TRACE(c.combo->objectName().toStdString());
        EXPECT_EQ(c.combo->Text(), c.text);
        EXPECT_EQ(ComboIntValue(c.combo, 0), c.code);
    }
    EXPECT_EQ(w.cmbFab->Text(), QStringLiteral("Fabricante que não existe")) << "an unknown text must stay";
    // Whatever the combos show, each holds its own list, complete and in order.
    const struct
    {
        TSimpleSmartCombo* combo;
        std::span<const TCodeListRow> rows;
    } lists[] = {{w.cmbVac, VaccineCodeList()},
                 {w.cmbFab, ManufacturerCodeList()},
                 {w.cmbLoc, SiteCodeList()},
                 {w.cmbVia, RouteCodeList()}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.combo->objectName().toStdString());
        ASSERT_EQ(l.combo->Items().Count(), static_cast<int>(l.rows.size()));
        for (int i = 0; i < l.combo->Items().Count(); ++i) {
            EXPECT_EQ(l.combo->Items().Strings(i), l.rows[i].text.toString());
            EXPECT_EQ(ObjectAsInt(l.combo->Items(), i), l.rows[i].code);
        }
    }
    EXPECT_EQ(w.edtApl->text(), QStringLiteral("31/02/2024"));
    EXPECT_EQ(w.edtVld->text(), QStringLiteral("amanhã"));
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(FieldPersistence, ALotTypedWithBlanksIsSavedWithThemAndComesBackWithout)
{
    Run(IniPath(), [](TwMain&, const WindowControls& w) {
        w.edtLot->setFocus();
        QTest::keyClicks(w.edtLot, QStringLiteral("  L 123  "));
    });
    EXPECT_TRUE(Lines(IniPath()).contains(QStringLiteral("edtLot=  L 123  ")));
    EXPECT_EQ(Run(IniPath()).at(QStringLiteral("edtLot")), QStringLiteral("L 123"));
}

// A folder that cannot take the file: nothing is saved and nothing is said, and every run starts
// empty. (A regular file stands in the folder's place, which stops even the superuser.)
TEST_F(FieldPersistence, AnUnwritableFolderSavesNothingAndSaysNothing)
{
    const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
    WriteFile(blocker, "x");
    const QString path = blocker + QStringLiteral("/CalmoraRNDS.ini");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Fields shown = Run(path, [](TwMain&, const WindowControls& w) {
            w.edtCNES->setText(QStringLiteral("1234567"));
            w.cmbVac->SetText(QStringLiteral("HepB - Vacina hepatite B"));
        });
        for (const auto& [key, text] : shown)
            EXPECT_TRUE(text.isEmpty()) << key.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(m_boxes.isEmpty());
}

// Without a path of its own the window keeps its values beside the executable, under the
// executable's name.
TEST_F(FieldPersistence, TheFileLiesBesideTheExecutable)
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/test_FieldPersistence.ini");
    QFile::remove(path);
    auto window = std::make_unique<TwMain>();
    WindowControls(*window).edtDos->setText(QStringLiteral("2"));
    window.reset();
    EXPECT_TRUE(Lines(path).contains(QStringLiteral("edtDos=2")));
    EXPECT_EQ(Run(QString()).at(QStringLiteral("edtDos")), QStringLiteral("2"));
    QFile::remove(path);
}

} // namespace
