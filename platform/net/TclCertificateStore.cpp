#include "net/TclCertificateStore.h"

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFileInfo>

namespace {

// NSS is started once per process without a database of its own; the user's database is then
// opened beside it as a separate slot, so each Open reads the database as it is now.
bool nssStarted()
{
    static const bool started = NSS_IsInitialized() == PR_TRUE || NSS_NoDB_Init(nullptr) == SECSuccess;
    return started;
}

QByteArray moduleSpec(const QString& databasePath)
{
    const QByteArray config = "sql:" + QFile::encodeName(databasePath);
    net::NssTextPtr escaped(NSSUTIL_Escape(config.constData(), '\''));
    if (!escaped)
        return {};
    return "configdir='" + QByteArray(escaped.get()) + "' tokenDescription='Personal' flags=readOnly";
}

// The label of a certificate: NSS names certificates outside its internal token "token:label".
QString labelOf(const CERTCertificate& certificate, const QByteArray& tokenName)
{
    if (!certificate.nickname)
        return {};
    QByteArray nickname(certificate.nickname);
    const QByteArray prefix = tokenName + ':';
    if (nickname.startsWith(prefix))
        nickname.remove(0, prefix.size());
    return QString::fromUtf8(nickname);
}

// The certificates' DER in the order the database itself keeps its objects. NSS hands its
// certificate lists out of caches whose order changes from one opening to the next (and from run
// to run), so the first of two certificates with one name would not always be the same one.
std::vector<QByteArray> databaseOrder(PK11SlotInfo* slot)
{
    std::vector<QByteArray> order;
    const net::NssGenericObjectsPtr objects(PK11_FindGenericObjects(slot, CKO_CERTIFICATE));
    for (PK11GenericObject* object = objects.get(); object; object = PK11_GetNextGenericObject(object)) {
        SECItem value{siBuffer, nullptr, 0};
        if (PK11_ReadRawAttribute(PK11_TypeGeneric, object, CKA_VALUE, &value) != SECSuccess)
            continue;
        order.emplace_back(reinterpret_cast<const char*>(value.data), static_cast<qsizetype>(value.len));
        SECITEM_FreeItem(&value, PR_FALSE);
    }
    return order;
}

} // namespace

TclCertificateStore::~TclCertificateStore()
{
    Close();
}

QString TclCertificateStore::PersonalDatabasePath()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir(home).filePath(QStringLiteral(".pki/nssdb"));
}

void TclCertificateStore::Open(const QString& storeName)
{
    Close();
    StoreName = storeName;
    if (storeName.compare(u"MY", Qt::CaseInsensitive) != 0)
        return;
    Load(PersonalDatabasePath());
}

void TclCertificateStore::Close()
{
    // The certificates go first: they hold references into the slot's database.
    m_items.Clear();
    m_slot.reset();
}

void TclCertificateStore::Load(const QString& databasePath)
{
    // A missing folder would only make NSS fail later and slower.
    if (!QFileInfo(databasePath).isDir() || !nssStarted())
        return;
    const QByteArray spec = moduleSpec(databasePath);
    if (spec.isEmpty())
        return;
    net::NssUserDatabasePtr slot(SECMOD_OpenUserDB(spec.constData()));
    if (!slot || !PK11_IsPresent(slot.get()))
        return;
    m_slot = std::move(slot);

    const QByteArray tokenName(PK11_GetTokenName(m_slot.get()));
    net::NssCertListPtr list(PK11_ListCertsInSlot(m_slot.get()));
    if (!list)
        return;
    std::vector<net::NssCertPtr> certificates;
    // NSS's list macros cast the C way; the list is a ring whose anchor is the list itself.
    const PRCList* anchor = &list->list;
    for (PRCList* link = anchor->next; link != anchor; link = link->next) {
        const auto* node = reinterpret_cast<const CERTCertListNode*>(link);
        certificates.emplace_back(CERT_DupCertificate(node->cert));
    }

    // Into the database's order; one the database did not name (none should) goes last.
    const std::vector<QByteArray> order = databaseOrder(m_slot.get());
    const auto position = [&order](const net::NssCertPtr& certificate) {
        const SECItem& der = certificate->derCert;
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char*>(der.data), static_cast<qsizetype>(der.len));
        return std::find(order.begin(), order.end(), bytes) - order.begin();
    };
    std::stable_sort(certificates.begin(), certificates.end(),
                     [&position](const auto& a, const auto& b) { return position(a) < position(b); });

    const bool hasPassword = PK11_NeedLogin(m_slot.get()) == PR_TRUE;
    for (net::NssCertPtr& certificate : certificates) {
        const bool authority = CERT_IsCACert(certificate.get(), nullptr) == PR_TRUE;
        net::NssPrivateKeyPtr key(PK11_FindKeyByDERCert(m_slot.get(), certificate.get(), nullptr));
        // A database with a password shows its keys only once unlocked, which waits for the
        // hand-over; until then the certificates it holds a key for carry the user's mark.
        const bool hasKey = key != nullptr || (hasPassword && CERT_IsUserCert(certificate.get()) == PR_TRUE);
        if (authority && !hasKey)
            continue;
        const QString label = labelOf(*certificate, tokenName);
        m_items.Add(std::make_unique<TclCertificate>(std::move(certificate), label, hasKey, databasePath));
    }
}
