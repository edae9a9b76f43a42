/*
 * Tests TclCertificateStore against the certificate database under HOME. They cover what opening
 * "MY" lists, in what order, what happens with broken databases and unknown store names, and how
 * private keys are exported. expectedCertificates gives the five certificates the test home should
 * list, with label, subject text and whether a key sits beside them; findByDer looks each one up
 * by DER bytes. PasswordProtectedStoreTest points HOME at a database locked with a password and
 * uses PasswordAnswers for planned answers and recorded questions. These tests check when the
 * password is asked, how often, and when the database locks again. SimpleDisplayName is tested on
 * its own against distinguished names.
 */
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "net/DatabaseLogin.h"
#include "net/NetExceptions.h"
#include "net/TclCertificateStore.h"
#include "ClinicWords.h"
#include "PasswordAnswers.h"
#include "QtPrinters.h"
#include "RunOnce.h"
#include "TestCertificates.h"

using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// One certificate that the test home's store should list. friendlyName is empty for the two
// certificates without a label, and hasKey says whether the database holds the matching private
// key.
struct Expected
{
    const TestCertificates::Identity* identity;
    QString friendlyName;
    QString issuedTo;
    bool hasKey;
};

// The five certificates in the order they were imported; the ordering test takes this order as the
// listing it expects.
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

// A linear search by DER bytes, so it does not depend on list order; returns null when the
// certificate is not listed.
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
    // Every test starts and ends with HOME on the shared test home, since several tests move it.
    void SetUp() override { TestCertificates::Instance().UseTestHome(); }
    void TearDown() override { TestCertificates::Instance().UseTestHome(); }

    // The store opens the database under HOME, so setting it (overwriting any value) changes what
    // the next Open finds.
    static void SetHome(const QString& home) { setenv("HOME", QFile::encodeName(home).constData(), 1); }
};

TEST_F(CertificateStoreTest, ListsTheUsersCertificatesButNotAuthoritiesWithoutKey)
{
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));

    const auto expected = expectedCertificates();
    // The count must match exactly. The authorities in the database are left out, yet the expired
    // certificate, which has no key, is listed.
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

    // Opening again gives the same count, so Open replaces the list rather than adding to it.
    store.Open(QStringLiteral("MY"));
    EXPECT_EQ(store.Items().Count(), full);

    QTemporaryDir emptyHome;
    SetHome(emptyHome.path());
    // HOME is read again at each Open: an empty home gives an empty list, and the test home gives
    // the full one back.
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
    // alongside keeps a second open over the same database in every round, the case in which NSS's
    // own order shifts.
    TclCertificateStore alongside;
    for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE(opening);
        alongside.Open(QStringLiteral("MY"));
        store.Open(QStringLiteral("MY"));
        std::vector<QByteArray> listed;
        for (int i = 0; i < store.Items().Count(); ++i)
            listed.push_back(store.Items().Items(i)->Der());
        // Compared with the import order from expectedCertificates, checked at every one of the
        // four openings.
        EXPECT_TRUE(listed == imported) << "listed in another order";

        // Another database in between, as a change of user would bring.
        SetHome(emptyHome.path());
        // An empty database in between, before HOME returns for the next round.
        store.Open(QStringLiteral("MY"));
        TestCertificates::Instance().UseTestHome();
    }
}

TEST_F(CertificateStoreTest, AStoreThatCannotBeOpenedGivesAnEmptyList)
{
    struct Case
    {
        const char* name;
        // Receives the fresh home folder and leaves in it whatever the case needs before HOME
        // moves there.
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
        // None of these makes Open throw; each one ends with zero items.
        EXPECT_NO_THROW(store.Open(QStringLiteral("MY")));
        EXPECT_EQ(store.Items().Count(), 0);
    }
}

TEST_F(CertificateStoreTest, OnlyThePersonalStoreIsKnown)
{
    TclCertificateStore store;
    // Only the personal store's name is known, and the match ignores case: "ROOT" lists nothing,
    // while "my" lists the full store.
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
    // One below zero and one past the end both throw EListError with the index in the message, for
    // example "List index out of bounds (-1)".
    for (int index : {-1, count}) {
        SCOPED_TRACE(index);
        EXPECT_THAT([&] { store.Items().Items(index); },
                    ThrowsMessage<EListError>(StrEq("List index out of bounds (" + std::to_string(index) + ")")));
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
        // A certificate without a key throws EclCertificateError instead of returning an empty
        // pointer.
        if (!e.hasKey) {
            EXPECT_THROW(cert->ExportPrivateKey(), EclCertificateError);
            continue;
        }
        const net::EvpPkeyPtr key = cert->ExportPrivateKey();
        ASSERT_TRUE(key);
        // X509_check_private_key returns 1 only when the key matches the certificate's public key.
        EXPECT_EQ(X509_check_private_key(cert->ToX509().get(), key.get()), 1);
    }
}

TEST_F(CertificateStoreTest, TheChainHoldsTheIntermediatesButNotTheRoot)
{
    const auto& pki = TestCertificates::Instance();
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));

    const auto clinicChain = findByDer(store, pki.Clinic().der)->IssuerChain();
    // The clinic's chain holds just the intermediate; the root that signed it is left out.
    ASSERT_EQ(clinicChain.size(), 1u);
    EXPECT_EQ(SimpleDisplayName(findByDer(store, pki.Clinic().der)->Handle()->issuer),
              QStringLiteral("Calmora Test Intermediate CA"));
    // The unlabelled certificate's chain is empty.
    EXPECT_TRUE(findByDer(store, pki.Unlabelled().der)->IssuerChain().empty());
}

TEST_F(CertificateStoreTest, TwoStoresOpenAtOnceStayIndependent)
{
    const auto& pki = TestCertificates::Instance();
    auto first = std::make_unique<TclCertificateStore>();
    TclCertificateStore second;
    first->Open(QStringLiteral("MY"));
    second.Open(QStringLiteral("MY"));
    // Destroying the first store must not close what the second still uses; the second still
    // exports the clinic's key.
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
        // CERT_DupCertificate adds a reference, so each object owns one reference apart from the
        // store's. The move leaves first empty; the move-assignment gives third the reference
        // labelled "a" and lets go of the one labelled "b".
        TclCertificate first(net::NssCertPtr(CERT_DupCertificate(listed->Handle())), QStringLiteral("a"), true);
        TclCertificate second(std::move(first));
        TclCertificate third(net::NssCertPtr(CERT_DupCertificate(listed->Handle())), QStringLiteral("b"), true);
        third = std::move(second);
        EXPECT_EQ(third.FriendlyName(), QStringLiteral("a"));
        EXPECT_EQ(third.Der(), listed->Der());
    }
    // The store's own reference is intact after the copies went.
    EXPECT_EQ(listed->Der(), TestCertificates::Instance().Clinic().der);
    // The moves released each reference exactly once, so the store's certificate can still give
    // its key.
    EXPECT_TRUE(listed->ExportPrivateKey());
}

// A database with a password of its own, as a clinic may keep it, made once for these tests.
const QByteArray& DatabasePassword()
{
    // Accents typed in UTF-8, as the tools that made the database read them.
    static const QByteArray password = QStringLiteral("sênha Ç-7").toUtf8();
    // A static, so every call returns the same bytes and PasswordProtectedHome always gets the
    // same password.
    return password;
}

// Points HOME at the locked database and keeps a fresh PasswordAnswers for each test, which plans
// the answers and records every question asked.
class PasswordProtectedStoreTest : public CertificateStoreTest
{
protected:
    void SetUp() override
    {
        SetHome(PasswordProtectedHome(DatabasePassword()));
        m_person.emplace();
    }
    void TearDown() override
    {
        m_person.reset();
        CertificateStoreTest::TearDown();
    }

    // The folder that the questions and error messages are expected to name.
    static QString DatabasePath() { return PasswordProtectedHome(DatabasePassword()) + QStringLiteral("/.pki/nssdb"); }

    const std::vector<net::DatabasePasswordRequest>& Questions() const { return m_person->Questions(); }

    std::optional<PasswordAnswers> m_person;
};

TEST_F(PasswordProtectedStoreTest, ListsWithoutAskingAndKnowsWhichCertificatesHaveAKey)
{
    const auto& pki = TestCertificates::Instance();
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));

    const Expected expected[] = {
        {&pki.Clinic(), TestCertificates::ClinicLabel(), QStringLiteral("CLINICA EXEMPLO LTDA:12345678000199"), true},
        {&pki.SelfSigned(), QStringLiteral("Autoassinado"), QStringLiteral("Autoassinado"), true},
        {&pki.Expired(), QStringLiteral("Certificado Vencido"), QStringLiteral("Certificado Vencido"), false},
    };
    // The root and the intermediate came with the clinic's chain and stay out.
    EXPECT_EQ(store.Items().Count(), 3);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.identity->commonName.toStdString());
        const TclCertificate* found = findByDer(store, e.identity->der);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->FriendlyName(), e.friendlyName);
        EXPECT_EQ(found->HasPrivateKey(), e.hasKey);
    }
    // Listing, and knowing which certificates have a key, must not ask for the password.
    EXPECT_TRUE(Questions().empty()) << "listing asked for the password";
}

TEST_F(PasswordProtectedStoreTest, TheKeyIsReadOnlyWithTheDatabasesPassword)
{
    const QString path = DatabasePath();
    const QString cancelled = QStringLiteral("A senha do banco de certificados \"Personal\" (%1) não foi informada. "
                                             "O certificado \"Clínica Exemplo Ltda:12345678000199\" não foi usado e "
                                             "nada foi enviado.")
                                  .arg(path);
    const QString tooManyWrong =
        QStringLiteral("Senha incorreta para o banco de certificados \"Personal\" (%1): 3 tentativas sem sucesso. "
                       "O certificado \"Clínica Exemplo Ltda:12345678000199\" não foi usado e nada foi enviado.")
            .arg(path);
    const std::optional<QByteArray> right = DatabasePassword();
    const std::optional<QByteArray> wrong = QByteArray("senha");
    const std::optional<QByteArray> cancel;
    // The same letters without their accents, as a keyboard without dead keys would give them.
    const std::optional<QByteArray> unaccented = QByteArray("senha C-7");

    struct Case
    {
        const char* name;
        std::vector<std::optional<QByteArray>> answers;
        bool questionInstalled;
        int questions;
        QString error; // empty when the key is read
    };
    // Each case lists the planned answers, whether a question function is installed, how many
    // questions come and the expected message. An empty optional cancels; an empty QByteArray
    // counts as a wrong password. After three wrong tries the fourth answer is never asked for,
    // and a cancel stops asking at once.
    const Case cases[] = {
        {"right at once", {right}, true, 1, {}},
        {"wrong, then right", {wrong, right}, true, 2, {}},
        {"empty, unaccented, then right", {QByteArray(), unaccented, right}, true, 3, {}},
        {"cancel", {cancel, right}, true, 1, cancelled},
        {"wrong, then cancel", {wrong, cancel}, true, 2, cancelled},
        {"three wrong ones, no fourth question", {wrong, wrong, wrong, right}, true, 3, tooManyWrong},
        {"nobody to ask", {}, false, 0, cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_person->Expect(c.answers);
        m_person->ForgetQuestions();
        net::DatabasePasswordFunction installed;
        // With the function taken out there is nobody to ask: no question comes, and it ends as a
        // cancel does.
        if (!c.questionInstalled)
            installed = net::SetDatabasePasswordFunction({});

        TclCertificateStore store;
        store.Open(QStringLiteral("MY"));
        const TclCertificate* clinic = findByDer(store, TestCertificates::Instance().Clinic().der);
        ASSERT_NE(clinic, nullptr);
        if (c.error.isEmpty()) {
            const net::EvpPkeyPtr key = clinic->ExportPrivateKey();
            ASSERT_TRUE(key);
            EXPECT_EQ(X509_check_private_key(clinic->ToX509().get(), key.get()), 1);
        } else {
            EXPECT_EQ(ClinicWordsOf<net::EDatabaseLoginFailed>([&] { clinic->ExportPrivateKey(); }),
                      c.error.toStdString());
        }
        if (!c.questionInstalled)
            net::SetDatabasePasswordFunction(std::move(installed));

        // Each question names the token "Personal", the database folder and the clinic's label,
        // and counts its attempt from 1 out of 3.
        ASSERT_EQ(static_cast<int>(Questions().size()), c.questions);
        for (int i = 0; i < c.questions; ++i) {
            SCOPED_TRACE(i);
            const net::DatabasePasswordRequest& q = Questions()[static_cast<size_t>(i)];
            EXPECT_EQ(q.tokenName, QStringLiteral("Personal"));
            EXPECT_EQ(q.databasePath, path);
            EXPECT_EQ(q.certificateName, TestCertificates::ClinicLabel());
            EXPECT_EQ(q.attempt, i + 1);
            EXPECT_EQ(q.attempts, 3);
        }
    }
}

// The password does not outlive the hand-over: once the key is read the database is locked
// again, and the next hand-over asks anew.
TEST_F(PasswordProtectedStoreTest, TheDatabaseIsLockedAgainOnceTheKeyIsRead)
{
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));
    const TclCertificate* clinic = findByDer(store, TestCertificates::Instance().Clinic().der);
    ASSERT_NE(clinic, nullptr);

    // One answer for each export, since each export asks for the password on its own.
    m_person->Expect({DatabasePassword(), DatabasePassword()});
    ASSERT_TRUE(clinic->ExportPrivateKey());
    // With the database locked, looking up the key without a password context finds nothing.
    EXPECT_FALSE(net::NssPrivateKeyPtr(PK11_FindKeyByAnyCert(clinic->Handle(), nullptr)))
        << "the key is still open to anyone";
    ASSERT_TRUE(clinic->ExportPrivateKey());
    // Two questions for two exports: the second export asked anew.
    EXPECT_EQ(Questions().size(), 2u);
}

// Unlocked ahead of a request, the database gives its keys without a question until the login
// goes, and a certificate without a key there asks nothing either. The login outlives the store
// being reopened meanwhile (the window's reload button works during a request).
TEST_F(PasswordProtectedStoreTest, UnlockedAheadTheKeyIsReadWithoutAQuestionUntilTheLoginGoes)
{
    auto store = std::make_unique<TclCertificateStore>();
    store->Open(QStringLiteral("MY"));
    const TclCertificate* clinic = findByDer(*store, TestCertificates::Instance().Clinic().der);
    const TclCertificate* expired = findByDer(*store, TestCertificates::Instance().Expired().der);
    ASSERT_NE(clinic, nullptr);
    ASSERT_NE(expired, nullptr);

    m_person->Expect({QByteArray("errada"), DatabasePassword()});
    // UnlockDatabase keeps asking until the password is right, so the wrong answer and then the
    // right one make two questions; it returns the login that keeps the database open.
    std::unique_ptr<net::DatabaseLogin> login = clinic->UnlockDatabase();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(Questions().size(), 2u);

    m_person->Expect({DatabasePassword()});
    // While the login lasts, a second unlock returns null and asks nothing, leaving the planned
    // answer unused.
    EXPECT_EQ(clinic->UnlockDatabase(), nullptr) << "unlocked twice";
    const net::EvpPkeyPtr key = clinic->ExportPrivateKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(X509_check_private_key(clinic->ToX509().get(), key.get()), 1);
    // The expired certificate has no key, so it throws without asking.
    EXPECT_THROW(expired->ExportPrivateKey(), EclCertificateError);
    EXPECT_EQ(Questions().size(), 2u) << "asked while unlocked";
    EXPECT_TRUE(net::NssPrivateKeyPtr(PK11_FindKeyByAnyCert(clinic->Handle(), nullptr))) << "locked too soon";

    // Dropping the login locks the database again, and the key can no longer be found.
    login.reset();
    EXPECT_FALSE(net::NssPrivateKeyPtr(PK11_FindKeyByAnyCert(clinic->Handle(), nullptr)))
        << "the key is still open to anyone";

    m_person->Expect({DatabasePassword()});
    login = clinic->UnlockDatabase();
    ASSERT_NE(login, nullptr);
    // The store goes before the login does; releasing the login afterwards still works, and only
    // the one new question was asked.
    store.reset();
    login.reset();
    EXPECT_EQ(Questions().size(), 3u);
}

TEST_F(CertificateStoreTest, ADatabaseWithoutPasswordIsNeverAskedForOne)
{
    int questions = 0;
    // Counts every question and answers each one with a cancel.
    auto previous = net::SetDatabasePasswordFunction([&questions](const net::DatabasePasswordRequest&) {
        ++questions;
        return std::optional<QByteArray>();
    });
    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));
    const TclCertificate* clinic = findByDer(store, TestCertificates::Instance().Clinic().der);
    ASSERT_NE(clinic, nullptr);
    // A database without a password gives no login object to hold.
    EXPECT_EQ(clinic->UnlockDatabase(), nullptr);
    EXPECT_TRUE(clinic->ExportPrivateKey());
    net::SetDatabasePasswordFunction(std::move(previous));
    EXPECT_EQ(questions, 0);
}

// The display name is the first of CN, OU, O and E that the name has. Parts such as C and L are
// never used, so a name with only those gives an empty string.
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
        // Parses the text into a name that the caller frees with CERT_DestroyName.
        CERTName* name = CERT_AsciiToName(c.distinguishedName);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(SimpleDisplayName(*name), c.expected);
        CERT_DestroyName(name);
    }
}

} // namespace
