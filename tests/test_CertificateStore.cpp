#include <cstdlib>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "NetExceptions.h"
#include "QtPrinters.h"
#include "TclCertificateStore.h"
#include "TestCertificates.h"

namespace {

struct Expected
{
    const TestCertificates::Identity* identity;
    QString friendlyName;
    QString issuedTo;
    bool hasKey;
};

std::vector<Expected> expectedCertificates()
{
    const auto& pki = TestCertificates::Instance();
    return {
        {&pki.Clinic(), TestCertificates::ClinicLabel(), QStringLiteral("CLINICA EXEMPLO LTDA:12345678000199"), true},
        {&pki.Unlabelled(), QString(), TestCertificates::SharedCommonName(), true},
        {&pki.Twin(), QString(), TestCertificates::SharedCommonName(), true},
        {&pki.Expired(), QStringLiteral("Certificado Vencido"), QStringLiteral("Certificado Vencido"), false},
        {&pki.SelfSigned(), QStringLiteral("Autoassinado"), QStringLiteral("Autoassinado"), true},
    };
}

const TclCertificate* findByDer(const TclCertificateStore& store, const QByteArray& der)
{
    for (int i = 0; i < store.Items().Count(); ++i) {
        if (store.Items().Items(i)->Der() == der)
            return store.Items().Items(i);
    }
    return nullptr;
}

class CertificateStoreTest : public testing::Test
{
protected:
    void SetUp() override { TestCertificates::Instance().UseTestHome(); }
    void TearDown() override { TestCertificates::Instance().UseTestHome(); }

    static void SetHome(const QString& home) { setenv("HOME", QFile::encodeName(home).constData(), 1); }
};

TEST_F(CertificateStoreTest, ListsTheUsersCertificatesButNotAuthoritiesWithoutKey)
{
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));

    const auto expected = expectedCertificates();
    ASSERT_EQ(store.Items().Count(), static_cast<int>(expected.size()));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.identity->commonName.toStdString());
        const TclCertificate* found = findByDer(store, e.identity->der);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->FriendlyName(), e.friendlyName);
        EXPECT_EQ(found->IssuedTo(), e.issuedTo);
        EXPECT_EQ(found->HasPrivateKey(), e.hasKey);
    }
}

TEST_F(CertificateStoreTest, OpeningAgainReplacesTheListAndFollowsHome)
{
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));
    const int full = store.Items().Count();
    ASSERT_GT(full, 0);

    store.Open(QStringLiteral("MY"));
    EXPECT_EQ(store.Items().Count(), full);

    QTemporaryDir emptyHome;
    SetHome(emptyHome.path());
    store.Open(QStringLiteral("MY"));
    EXPECT_EQ(store.Items().Count(), 0);

    TestCertificates::Instance().UseTestHome();
    store.Open(QStringLiteral("MY"));
    EXPECT_EQ(store.Items().Count(), full);
}

// The database's own order, which is the order the certificates went in, at every opening: NSS's
// lists alone come in an order that changes once the database is open twice (and from run to
// run), and with it the certificate that a name shared by two stands for.
TEST_F(CertificateStoreTest, EveryOpeningListsInTheDatabasesOwnOrder)
{
    std::vector<QByteArray> imported;
    for (const Expected& e : expectedCertificates())
        imported.push_back(e.identity->der);
    QTemporaryDir emptyHome;
    TclCertificateStore store;
    TclCertificateStore alongside;
    for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE(opening);
        alongside.Open(QStringLiteral("MY"));
        store.Open(QStringLiteral("MY"));
        std::vector<QByteArray> listed;
        for (int i = 0; i < store.Items().Count(); ++i)
            listed.push_back(store.Items().Items(i)->Der());
        EXPECT_TRUE(listed == imported) << "listed in another order";

        // Another database in between, as a change of user would bring.
        SetHome(emptyHome.path());
        store.Open(QStringLiteral("MY"));
        TestCertificates::Instance().UseTestHome();
    }
}

TEST_F(CertificateStoreTest, AStoreThatCannotBeOpenedGivesAnEmptyList)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& home)> prepare;
    };
    const Case cases[] = {
        {"no database folder", [](const QString&) {}},
        {"database path is a file",
         [](const QString& home) {
             QDir().mkpath(home + QStringLiteral("/.pki"));
             QFile f(home + QStringLiteral("/.pki/nssdb"));
             f.open(QIODevice::WriteOnly);
             f.write("not a folder");
         }},
        {"database files are garbage",
         [](const QString& home) {
             QDir().mkpath(home + QStringLiteral("/.pki/nssdb"));
             for (const char* name : {"/.pki/nssdb/cert9.db", "/.pki/nssdb/key4.db"}) {
                 QFile f(home + QString::fromLatin1(name));
                 f.open(QIODevice::WriteOnly);
                 f.write(QByteArray(4096, 'x'));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        c.prepare(home.path());
        SetHome(home.path());
        TclCertificateStore store;
        EXPECT_NO_THROW(store.Open(QStringLiteral("MY")));
        EXPECT_EQ(store.Items().Count(), 0);
    }
}

TEST_F(CertificateStoreTest, OnlyThePersonalStoreIsKnown)
{
    TclCertificateStore store;
    store.Open(QStringLiteral("ROOT"));
    EXPECT_EQ(store.Items().Count(), 0);
    store.Open(QStringLiteral("my"));
    EXPECT_GT(store.Items().Count(), 0);
}

TEST_F(CertificateStoreTest, APositionOutsideTheListRaisesTheListIndexError)
{
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));
    const int count = store.Items().Count();
    for (int index : {-1, count}) {
        try {
            store.Items().Items(index);
            ADD_FAILURE() << "no error for " << index;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        }
    }
}

TEST_F(CertificateStoreTest, ExportedKeysMatchTheirCertificates)
{
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));
    for (const Expected& e : expectedCertificates()) {
        SCOPED_TRACE(e.identity->commonName.toStdString());
        const TclCertificate* cert = findByDer(store, e.identity->der);
        ASSERT_NE(cert, nullptr);
        if (!e.hasKey) {
            EXPECT_THROW(cert->ExportPrivateKey(), EclCertificateError);
            continue;
        }
        const net::EvpPkeyPtr key = cert->ExportPrivateKey();
        ASSERT_TRUE(key);
        EXPECT_EQ(X509_check_private_key(cert->ToX509().get(), key.get()), 1);
    }
}

TEST_F(CertificateStoreTest, TheChainHoldsTheIntermediatesButNotTheRoot)
{
    const auto& pki = TestCertificates::Instance();
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));

    const auto clinicChain = findByDer(store, pki.Clinic().der)->IssuerChain();
    ASSERT_EQ(clinicChain.size(), 1u);
    EXPECT_EQ(SimpleDisplayName(findByDer(store, pki.Clinic().der)->Handle()->issuer),
              QStringLiteral("Calmora Test Intermediate CA"));
    EXPECT_TRUE(findByDer(store, pki.Unlabelled().der)->IssuerChain().empty());
}

TEST_F(CertificateStoreTest, TwoStoresOpenAtOnceStayIndependent)
{
    const auto& pki = TestCertificates::Instance();
    auto first = std::make_unique<TclCertificateStore>();
    TclCertificateStore second;
    first->Open(QStringLiteral("MY"));
    second.Open(QStringLiteral("MY"));
    first.reset();

    const TclCertificate* cert = findByDer(second, pki.Clinic().der);
    ASSERT_NE(cert, nullptr);
    EXPECT_TRUE(cert->ExportPrivateKey());
}

TEST_F(CertificateStoreTest, AMovedCertificateKeepsExactlyOneReference)
{
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));
    const TclCertificate* listed = findByDer(store, TestCertificates::Instance().Clinic().der);
    ASSERT_NE(listed, nullptr);
    {
        TclCertificate first(net::NssCertPtr(CERT_DupCertificate(listed->Handle())), QStringLiteral("a"), true);
        TclCertificate second(std::move(first));
        TclCertificate third(net::NssCertPtr(CERT_DupCertificate(listed->Handle())), QStringLiteral("b"), true);
        third = std::move(second);
        EXPECT_EQ(third.FriendlyName(), QStringLiteral("a"));
        EXPECT_EQ(third.Der(), listed->Der());
    }
    // The store's own reference is intact after the copies went.
    EXPECT_EQ(listed->Der(), TestCertificates::Instance().Clinic().der);
    EXPECT_TRUE(listed->ExportPrivateKey());
}

TEST(SimpleDisplayName, TakesTheFirstNamePartThatIsThere)
{
    struct Case
    {
        const char* distinguishedName;
        QString expected;
    };
    const Case cases[] = {
        {"CN=Fulano de Tal,OU=Vacinas,O=Clinica,E=a@b.br", QStringLiteral("Fulano de Tal")},
        {"OU=Vacinas,O=Clinica,E=a@b.br", QStringLiteral("Vacinas")},
        {"O=Clinica,E=a@b.br", QStringLiteral("Clinica")},
        {"E=a@b.br,C=BR", QStringLiteral("a@b.br")},
        {"C=BR,L=Recife", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distinguishedName);
        CERTName* name = CERT_AsciiToName(c.distinguishedName);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(SimpleDisplayName(*name), c.expected);
        CERT_DestroyName(name);
    }
}

} // namespace
