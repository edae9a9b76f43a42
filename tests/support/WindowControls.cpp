/*
 * Looks up each of the main window's controls by object name and class once, at construction. It
 * throws std::logic_error naming the first one missing, so a renamed or retyped control fails the
 * test at once instead of leaving a null pointer.
 */
#include "WindowControls.h"

#include <stdexcept>
#include <string>

#include "uMain.h"

namespace {

// findChild searches all descendants, not only direct children. A control with the right name but
// another class counts as missing.
template <typename T> T* find(const TwMain& window, const char* name)
{
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    if (!control)
        throw std::logic_error(std::string("the window has no control named ") + name);
    return control;
}

} // namespace

// Members fill in their declaration order; any initializer may throw, and since they are plain
// pointers nothing needs undoing when one does.
WindowControls::WindowControls(const TwMain& window)
    : Panel1(find<TPanel>(window, "Panel1"))
    , PageControl1(find<TPageControl>(window, "PageControl1"))
    , tabCadastro(find<TPanel>(window, "tabCadastro"))
    , tabReq(find<QWidget>(window, "tabReq"))
    , tabResp(find<QWidget>(window, "tabResp"))
    , lblVersion(find<QLabel>(window, "lblVersion"))
    , Panel2(find<TPanel>(window, "Panel2"))
    , edtCNES(find<QLineEdit>(window, "edtCNES"))
    , edtRespInfo(find<QLineEdit>(window, "edtRespInfo"))
    , edtCodRNDS(find<QLineEdit>(window, "edtCodRNDS"))
    , cmbCer(find<TSimpleSmartCombo>(window, "cmbCer"))
    , btnCert(find<QPushButton>(window, "btnCert"))
    , Panel3(find<TPanel>(window, "Panel3"))
    , edtPac(find<QLineEdit>(window, "edtPac"))
    , edtUsr(find<QLineEdit>(window, "edtUsr"))
    , Panel4(find<TPanel>(window, "Panel4"))
    , cmbVac(find<TSimpleSmartCombo>(window, "cmbVac"))
    , cmbFab(find<TSimpleSmartCombo>(window, "cmbFab"))
    , edtDos(find<QLineEdit>(window, "edtDos"))
    , cmbLoc(find<TSimpleSmartCombo>(window, "cmbLoc"))
    , cmbVia(find<TSimpleSmartCombo>(window, "cmbVia"))
    , edtApl(find<TOVDateEdit>(window, "edtApl"))
    , edtLot(find<QLineEdit>(window, "edtLot"))
    , edtVld(find<TOVDateEdit>(window, "edtVld"))
    , btnAplicar(find<TBitBtn>(window, "btnAplicar"))
    , BitBtn1(find<TBitBtn>(window, "BitBtn1"))
    , memoBody(find<TMemo>(window, "memoBody"))
    , memoResp(find<TMemo>(window, "memoResp"))
{}
