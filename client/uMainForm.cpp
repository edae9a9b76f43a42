// The form description of TwMain: every component and its settings, at 96 dpi.

#include <future>
#include <limits>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include "gui/ExceptionGuard.h"
#include "BitBtn.h"
#include "Memo.h"
#include "PageControl.h"
#include "Panel.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

// The design size of the client area and the width of the first tab at that size.
constexpr int DesignClientWidth = 1184;
constexpr int DesignClientHeight = 811;
constexpr int DesignSheetWidth = 1176;
constexpr int HeaderHeight = 73;
constexpr int VersionLineHeight = 14;
constexpr int PanelWidth = 841;
constexpr int PanelLeft = (DesignSheetWidth - PanelWidth) / 2;
constexpr int EditHeight = 24;
constexpr int ComboHeight = 26;

const QColor Navy(0x00, 0x00, 0x80);
const QColor Gray(0x80, 0x80, 0x80);
const QColor WindowFrame(0x64, 0x64, 0x64);

QFont PixelFont(const QString& family, int pixelSize, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Tahoma comes with the Windows fonts of the set-up (a metric twin of the original), which
// fontconfig does not scan, so we register it when the system does not know the family. Only the
// regular face: the set's bold face draws thin strokes, and the emboldened regular face looks as
// the header should.
void EnsureTahoma()
{
    static const bool done = [] {
        const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")) && QFile::exists(file))
            QFontDatabase::addApplicationFont(file);
        return true;
    }();
    Q_UNUSED(done);
}

// One of the window's pictures, read as the format named. Qt's reader would otherwise load every
// image plugin there is to ask each whether it reads that format; told not to guess, it goes
// straight to the one reader of the format (PNG is built in, JPEG is a plugin).
QImage ReadPicture(const char* name, const char* format)
{
    QImageReader reader(QStringLiteral(":/window/") + QLatin1StringView(name), format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap Picture(const char* name)
{
    return QPixmap::fromImage(ReadPicture(name, "png"));
}

// The two large pictures take longest to decode, so they are decoded on a thread of their own
// while the form is built.
struct LargePictures
{
    QImage banner;
    QImage background;
};

std::future<LargePictures> DecodeLargePictures()
{
    return std::async(std::launch::async, [] {
        return LargePictures{ReadPicture("header_banner.jpg", "jpeg"), ReadPicture("tab_background.jpg", "jpeg")};
    });
}

QLabel* CaptionLabel(QWidget* parent, const QString& objectName, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(PixelFont(QStringLiteral("Arial"), 15));
    label->adjustSize();
    label->move(x, y);
    return label;
}

// A caption on the left of its field, centred on the field's height.
QLabel* LeftCaption(QWidget* parent, const QString& objectName, const QString& text, QWidget* field)
{
    QLabel* label = CaptionLabel(parent, objectName, text, 0, 0);
    label->move(field->x() - 10 - label->width(), field->y() + (field->height() - label->height()) / 2);
    return label;
}

template <typename T> T* Field(QWidget* parent, const QString& objectName, int x, int y, int width, int height)
{
    auto* field = new T(parent);
    field->setObjectName(objectName);
    field->setGeometry(x, y, width, height);
    return field;
}

// A plain edit: no length limit and no input filter.
QLineEdit* Edit(QWidget* parent, const QString& objectName, int x, int y, int width)
{
    auto* edit = Field<QLineEdit>(parent, objectName, x, y, width, EditHeight);
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

TSimpleSmartCombo* Combo(QWidget* parent, const QString& objectName, int x, int y, int width)
{
    auto* combo = Field<TSimpleSmartCombo>(parent, objectName, x, y, width, ComboHeight);
    combo->setMaxVisibleItems(8);
    return combo;
}

TOVDateEdit* DateEdit(QWidget* parent, const QString& objectName, int x, int y, int width)
{
    auto* edit = Field<TOVDateEdit>(parent, objectName, x, y, width, EditHeight);
    edit->SetFormat(QStringLiteral("dd/mm/yyyy"));
    return edit;
}

TPanel* InputPanel(QWidget* parent, const QString& objectName, int top, int height)
{
    auto* panel = new TPanel(parent);
    panel->setObjectName(objectName);
    panel->SetColor(Qt::white);
    panel->SetBorderColor(WindowFrame);
    panel->setGeometry(PanelLeft, top, PanelWidth, height);
    return panel;
}

TBitBtn* ActionButton(QWidget* parent, const QString& objectName, const QString& caption, const char* glyph, int left)
{
    auto* button = new TBitBtn(parent);
    button->setObjectName(objectName);
    button->setText(caption);
    button->SetGlyph(Picture(glyph));
    button->SetSpacing(12);
    // A focused button takes Enter as a click, as the platform's buttons do; no button is the
    // window's default, so Enter elsewhere clicks nothing.
    button->setAutoDefault(true);
    button->setGeometry(left, 488, 137, 113);
    return button;
}

} // namespace

void TwMain::CreateComponents()
{
    std::future<LargePictures> largePictures = DecodeLargePictures();
    setObjectName(QStringLiteral("wMain"));
    setWindowTitle(QStringLiteral("Calmora Uni"));
    setWindowIcon(QIcon(Picture("program_icon.png")));
    setFont(PixelFont(QStringLiteral("Arial"), 16));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, Navy);
    setPalette(pal);
    setAutoFillBackground(true);

    // The header: the banner picture and the two white texts.
    EnsureTahoma();
    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QPalette white = Panel1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblTitulo = new QLabel(QStringLiteral("Calmora Uni"), Panel1);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lblTitulo->setFont(PixelFont(QStringLiteral("Tahoma"), 27, true));
    lblTitulo->setPalette(white);
    lblTitulo->adjustSize();
    lblTitulo->move(20, 5);
    lblSubtitulo = new QLabel(QStringLiteral("Homologação RNDS"), Panel1);
    lblSubtitulo->setObjectName(QStringLiteral("lblSubtitulo"));
    lblSubtitulo->setFont(PixelFont(QStringLiteral("Tahoma"), 16, true));
    lblSubtitulo->setPalette(white);
    lblSubtitulo->adjustSize();
    lblSubtitulo->move(22, 43);

    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->tabBar()->setFont(PixelFont(QStringLiteral("Arial"), 21));
    PageControl1->SetTabHeight(36);

    tabCadastro = new TPanel;
    tabCadastro->setObjectName(QStringLiteral("tabCadastro"));
    tabReq = new QWidget;
    tabReq->setObjectName(QStringLiteral("tabReq"));
    tabResp = new QWidget;
    tabResp->setObjectName(QStringLiteral("tabResp"));
    PageControl1->addTab(tabCadastro, QStringLiteral("Dados da Aplicação"));
    PageControl1->addTab(tabReq, QStringLiteral("Dados Enviados"));
    PageControl1->addTab(tabResp, QStringLiteral("Dados Recebidos"));

    // The clinic.
    Panel2 = InputPanel(tabCadastro, QStringLiteral("Panel2"), 32, 153);
    lblCNES = CaptionLabel(Panel2, QStringLiteral("lblCNES"), QStringLiteral("CNES da Clínica"), 43, 22);
    edtCNES = Edit(Panel2, QStringLiteral("edtCNES"), 43, 42, 168);
    lblRespInfo = CaptionLabel(Panel2, QStringLiteral("lblRespInfo"),
                               QStringLiteral("CPF ou CNS do Responsável pela Informação"), 250, 22);
    edtRespInfo = Edit(Panel2, QStringLiteral("edtRespInfo"), 250, 42, 168);
    lblCodRNDS = CaptionLabel(Panel2, QStringLiteral("lblCodRNDS"), QStringLiteral("Código RNDS da Clínica"), 630, 22);
    edtCodRNDS = Edit(Panel2, QStringLiteral("edtCodRNDS"), 630, 42, 168);
    cmbCer = Combo(Panel2, QStringLiteral("cmbCer"), 168, 100, 605);
    lblCer = LeftCaption(Panel2, QStringLiteral("lblCer"), QStringLiteral("Certificado digital"), cmbCer);
    btnCert = Field<QPushButton>(Panel2, QStringLiteral("btnCert"), 775, 101, 23, 23);
    ImageList1 = {QIcon(Picture("certificate_icon.png"))};
    btnCert->setIcon(ImageList1.at(0));
    btnCert->setIconSize(QSize(16, 16));
    // Tab passes it by; a click still works.
    btnCert->setFocusPolicy(Qt::ClickFocus);
    btnCert->setAutoDefault(true);

    // The people.
    Panel3 = InputPanel(tabCadastro, QStringLiteral("Panel3"), 200, 73);
    edtPac = Edit(Panel3, QStringLiteral("edtPac"), 223, 24, 153);
    lblPac = LeftCaption(Panel3, QStringLiteral("lblPac"), QStringLiteral("CNS ou CPF do Paciente"), edtPac);
    edtUsr = Edit(Panel3, QStringLiteral("edtUsr"), 645, 24, 153);
    lblUsr = LeftCaption(Panel3, QStringLiteral("lblUsr"), QStringLiteral("CNS ou CPF do aplicador"), edtUsr);

    // The dose.
    Panel4 = InputPanel(tabCadastro, QStringLiteral("Panel4"), 288, 177);
    lblVac = CaptionLabel(Panel4, QStringLiteral("lblVac"), QStringLiteral("Vacina"), 43, 24);
    cmbVac = Combo(Panel4, QStringLiteral("cmbVac"), 43, 44, 434);
    lblFab = CaptionLabel(Panel4, QStringLiteral("lblFab"), QStringLiteral("Fabricante"), 501, 24);
    cmbFab = Combo(Panel4, QStringLiteral("cmbFab"), 501, 44, 214);
    lblDos = CaptionLabel(Panel4, QStringLiteral("lblDos"), QStringLiteral("Dose"), 739, 24);
    edtDos = Edit(Panel4, QStringLiteral("edtDos"), 739, 44, 59);
    lblLoc = CaptionLabel(Panel4, QStringLiteral("lblLoc"), QStringLiteral("Local de aplicação"), 43, 100);
    cmbLoc = Combo(Panel4, QStringLiteral("cmbLoc"), 43, 120, 134);
    lblVia = CaptionLabel(Panel4, QStringLiteral("lblVia"), QStringLiteral("Via de Aplicação"), 198, 100);
    cmbVia = Combo(Panel4, QStringLiteral("cmbVia"), 198, 120, 134);
    lblApl = CaptionLabel(Panel4, QStringLiteral("lblApl"), QStringLiteral("Data aplicação"), 353, 100);
    edtApl = DateEdit(Panel4, QStringLiteral("edtApl"), 353, 120, 134);
    lblLot = CaptionLabel(Panel4, QStringLiteral("lblLot"), QStringLiteral("Lote"), 508, 100);
    edtLot = Edit(Panel4, QStringLiteral("edtLot"), 508, 120, 134);
    lblVld = CaptionLabel(Panel4, QStringLiteral("lblVld"), QStringLiteral("Validade"), 664, 100);
    edtVld = DateEdit(Panel4, QStringLiteral("edtVld"), 664, 120, 134);

    // The action, its right edge on the panels' right edge; the hidden button at their left edge.
    btnAplicar = ActionButton(tabCadastro, QStringLiteral("btnAplicar"), QStringLiteral("Gerar Evidência"),
                              "apply_button.png", PanelLeft + PanelWidth - 137);
    BitBtn1 = ActionButton(tabCadastro, QStringLiteral("BitBtn1"), QStringLiteral("Dúvidas e Instruções"),
                           "help_button.png", PanelLeft);
    BitBtn1->hide();
    tabCadastro->KeepChildrenCentred(DesignSheetWidth);

    const LargePictures pictures = largePictures.get();
    Panel1->SetPicture(QPixmap::fromImage(pictures.banner));
    tabCadastro->SetPicture(QPixmap::fromImage(pictures.background));

    memoBody = new TMemo(tabReq);
    memoBody->setObjectName(QStringLiteral("memoBody"));
    memoBody->SetWantReturns(false);
    memoResp = new TMemo(tabResp);
    memoResp->setObjectName(QStringLiteral("memoResp"));
    for (TMemo* memo : {memoBody, memoResp}) {
        // Each fills its sheet with a margin of 3 px.
        auto* layout = new QVBoxLayout(memo->parentWidget());
        layout->setContentsMargins(3, 3, 3, 3);
        layout->addWidget(memo);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(PixelFont(QStringLiteral("Arial"), 11));
    QPalette grey = lblVersion->palette();
    grey.setColor(QPalette::WindowText, Gray);
    lblVersion->setPalette(grey);
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblVersion->setContentsMargins(0, 0, 3, 0);

    // The page control comes first and holds the focus when the window opens; then the panels'
    // fields in their order, then the action.
    QWidget* const tabOrder[] = {PageControl1->tabBar(),
                                 edtCNES,
                                 edtRespInfo,
                                 edtCodRNDS,
                                 cmbCer,
                                 edtPac,
                                 edtUsr,
                                 cmbVac,
                                 cmbFab,
                                 edtDos,
                                 cmbLoc,
                                 cmbVia,
                                 edtApl,
                                 edtLot,
                                 edtVld,
                                 btnAplicar};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    PageControl1->setFocus();

    connect(btnCert, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnCertClick(btnCert); }); });
    connect(btnAplicar, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnAplicarClick(btnAplicar); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnAplicarClick(BitBtn1); }); });

    // Centred on the screen at the design size.
    resize(DesignClientWidth, DesignClientHeight);
    setMinimumSize(890, 775);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TwMain::AlignControls()
{
    Panel1->setGeometry(0, 0, width(), HeaderHeight);
    lblVersion->setGeometry(0, height() - VersionLineHeight, width(), VersionLineHeight);
    PageControl1->setGeometry(0, HeaderHeight, width(), height() - HeaderHeight - VersionLineHeight);
}
