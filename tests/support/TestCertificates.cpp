/*
 * Builds a throwaway PKI for the tests with OpenSSL: a root and an intermediate CA, server
 * certificates that differ in issuer and host names, and client identities, each written as PEM
 * certificate, PEM key and, for some, PKCS#12 into one folder. MakeInto makes the whole set and
 * fills an NSS database by running certutil and pk12util through runTool, writing the "complete"
 * marker only at the end. The TestCertificates constructor, run once through Instance, makes such
 * a folder itself or reuses the one FolderVariable names, reads each identity back, copies the
 * database under a private HOME and points HOME there. MakePasswordProtectedDatabase and
 * PasswordProtectedHome build separate password-locked databases from the same PKCS#12 files.
 */
#include "TestCertificates.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Passed to posix_spawnp so each tool inherits this process's environment as it stands at the
// call.
extern char** environ;

namespace {

using net::EvpPkeyPtr;
using net::X509Ptr;

// The signer handed to makeCertificate: both pointers null, as `{}` gives, means the certificate
// signs itself with its own key; the pointers are borrowed, not owned.
struct Issuer
{
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
};

// What a certificate is made of; the key and the issuer come beside it.
struct CertificateRecipe
{
    // Subject entries as (short field name, value) pairs, added in this order; values go in as
    // UTF-8.
    std::vector<std::pair<const char*, QString>> subject;
    bool authority = false;
    // Both strings use OpenSSL's config syntax for extendedKeyUsage and subjectAltName; null
    // leaves that extension out.
    const char* extendedUsage = nullptr;
    const char* altNames = nullptr;
    // Validity bounds in seconds from now: by default from one hour ago to 365*24*3600 = 31536000
    // s ahead; the expired identity gives two negative values.
    long validFromSeconds = -3600;
    long validToSeconds = 365L * 24 * 3600;
};

// Every failure throws, so building the set stops at the first error rather than leaving a partial
// result in use.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("test certificates: " + what);
}

EvpPkeyPtr newRsaKey()
{
    EvpPkeyPtr key(EVP_RSA_gen(2048));
    if (!key)
        fail("RSA key");
    return key;
}

EvpPkeyPtr newEcKey()
{
    EvpPkeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        fail("EC key");
    return key;
}

void addExtension(X509* cert, X509V3_CTX* context, int nid, const char* value)
{
    // The value is parsed as config text such as "critical,CA:TRUE"; one that cannot be parsed
    // throws. X509_add_ext stores its own copy, so the local extension is freed.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    if (!extension)
        fail("extension " + std::to_string(nid));
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

X509Ptr makeCertificate(const CertificateRecipe& recipe, EVP_PKEY* key, Issuer issuer)
{
    X509Ptr cert(X509_new());
    // Version value 2 encodes X.509 v3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    std::uint64_t serial = 0;
    // A random 64-bit serial shifted right by one, so its top bit is clear and the serial stays a
    // positive integer below 2^63.
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), recipe.validFromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), recipe.validToSeconds);
    X509_set_pubkey(cert.get(), key);

    X509_NAME* name = X509_get_subject_name(cert.get());
    for (const auto& [field, value] : recipe.subject) {
        const QByteArray utf8 = value.toUtf8();
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(utf8.constData()),
                                   -1, -1, 0);
    }
    // A self-signed certificate names itself as issuer; otherwise the issuer's subject name is
    // copied in.
    const bool selfSigned = issuer.cert == nullptr;
    X509_set_issuer_name(cert.get(), selfSigned ? name : X509_get_subject_name(issuer.cert));

    X509V3_CTX context;
    // The context's issuer is where authorityKeyIdentifier "keyid:always" takes its key id; for a
    // self-signed certificate that is the certificate itself, which already carries the
    // subjectKeyIdentifier added just before.
    X509V3_set_ctx(&context, selfSigned ? cert.get() : issuer.cert, cert.get(), nullptr, nullptr, 0);
    addExtension(cert.get(), &context, NID_basic_constraints,
                 recipe.authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    // CA certificates may sign certificates and CRLs; leaf certificates get digital signature and
    // key encipherment.
    addExtension(cert.get(), &context, NID_key_usage,
                 recipe.authority ? "critical,keyCertSign,cRLSign,digitalSignature"
                                  : "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), &context, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), &context, NID_authority_key_identifier, "keyid:always");
    if (recipe.extendedUsage)
        addExtension(cert.get(), &context, NID_ext_key_usage, recipe.extendedUsage);
    if (recipe.altNames)
        addExtension(cert.get(), &context, NID_subject_alt_name, recipe.altNames);

    // SHA-256, signed by the issuer's key, or by the certificate's own key when it is self-signed.
    if (X509_sign(cert.get(), selfSigned ? key : issuer.key, EVP_sha256()) <= 0)
        fail("signature");
    return cert;
}

QByteArray derOf(X509* cert)
{
    unsigned char* data = nullptr;
    // With data null, i2d_X509 allocates a buffer of exactly the encoded length; it is freed once
    // copied into the QByteArray.
    const int length = i2d_X509(cert, &data);
    QByteArray der(reinterpret_cast<const char*>(data), length);
    OPENSSL_free(data);
    return der;
}

void writePem(const QString& path, const std::vector<X509*>& certs)
{
    // The file is truncated, then the certificates follow in the order given, the leaf first as
    // makeIdentity passes them; the BIO closes when bio leaves scope.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(QFile::encodeName(path).constData(), "w"), &BIO_free);
    if (!bio)
        fail("cannot write " + path.toStdString());
    for (X509* cert : certs)
        PEM_write_bio_X509(bio.get(), cert);
}

void writeKey(const QString& path, EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(QFile::encodeName(path).constData(), "w"), &BIO_free);
    // No cipher and no password: the key is stored unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail("cannot write " + path.toStdString());
}

void writePkcs12(const QString& path, const QString& friendlyName, EVP_PKEY* key, X509* cert,
                 const std::vector<X509*>& chain)
{
    // X509_up_ref gives the stack its own reference to each chain certificate, which the caller
    // keeps as well.
    net::X509StackPtr cas(sk_X509_new_null());
    for (X509* issuer : chain) {
        X509_up_ref(issuer);
        sk_X509_push(cas.get(), issuer);
    }
    const QByteArray name = friendlyName.toUtf8();
    // Password "test", which the tools get through -W; an empty friendly name becomes null so the
    // bag carries no name; the zeros take OpenSSL's default algorithms and iteration counts.
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
        PKCS12_create("test", friendlyName.isEmpty() ? nullptr : name.constData(), key, cert, cas.get(), 0, 0, 0, 0, 0),
        &PKCS12_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(QFile::encodeName(path).constData(), "wb"), &BIO_free);
    if (!p12 || !bio || i2d_PKCS12_bio(bio.get(), p12.get()) != 1)
        fail("cannot write " + path.toStdString());
}

// Runs one of the NSS tools without a shell; its output goes to a log beside the certificates.
QString runTool(const QString& folder, const std::vector<QString>& arguments)
{
    // args owns the strings so the char pointers in argv stay valid through posix_spawnp; argv
    // ends with null as exec requires.
    std::vector<std::string> args;
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const QString logPath = folder + QStringLiteral("/tool.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logPath);
    // In the child, stdout opens the log (truncated on each run), stderr is duplicated onto it,
    // and stdin reads /dev/null so a tool that prompts reads end of input instead of waiting.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawnp looks argv[0], e.g. "certutil", up in PATH.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        fail("cannot run " + args[0] + " (is libnss3-tools installed?)");
    int status = 0;
    // The child is awaited before the log is read, so the log holds all of its output; a non-zero
    // exit or a death by signal throws with that output.
    waitpid(pid, &status, 0);
    QFile file(logPath);
    file.open(QIODevice::ReadOnly);
    const QString output = QString::fromUtf8(file.readAll());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(args[0] + " failed: " + output.toStdString());
    return output;
}

} // namespace

const TestCertificates& TestCertificates::Instance()
{
    // A function-local static: built on the first call, once per process; if the constructor
    // throws, the next call tries again.
    static const TestCertificates instance;
    return instance;
}

QString TestCertificates::NameOf(const QByteArray& der) const
{
    if (der.isEmpty())
        return QStringLiteral("none");
    // Compares the whole DER against every server and client identity in turn.
    for (const Identity* identity : {&m_server, &m_untrustedServer, &m_otherHostServer, &m_commonNameOnlyServer,
                                     &m_clinic, &m_unlabelled, &m_twin, &m_expired, &m_selfSigned}) {
        if (identity->der == der)
            return identity->name;
    }
    return QStringLiteral("unknown");
}

void TestCertificates::UseTestHome() const
{
    // The third argument 1 overwrites HOME for the whole process; code that finds the database
    // from HOME then uses this process's copy.
    setenv("HOME", QFile::encodeName(m_home).constData(), 1);
}

TestCertificates::TestCertificates()
{
    // Static, so the folder lives until the process exits and is then removed with everything
    // under it.
    static QTemporaryDir own(QDir::tempPath() + QStringLiteral("/calmora-pki-XXXXXX"));
    if (!own.isValid())
        fail("no temporary folder");

    // A folder from the set-up step is used only if its "complete" marker exists; a half-made one
    // throws instead of being read.
    QString made = qEnvironmentVariable(FolderVariable());
    if (made.isEmpty()) {
        made = own.path() + QStringLiteral("/made");
        MakeInto(made);
    } else if (!QFile::exists(made + QStringLiteral("/complete"))) {
        fail("no complete set of certificates in " + made.toStdString() + " (" + FolderVariable() + ")");
    }
    m_folder = made;

    // Reads <name>.pem; PEM_read_bio_X509 takes the first certificate, the leaf, which gives der
    // and the common name. E.g. "clinic" reads clinic.pem and points keyFile at clinic.key.
    const auto load = [&made](Identity& identity, const char* name) {
        identity.name = QString::fromLatin1(name);
        identity.certFile = made + u'/' + identity.name + QStringLiteral(".pem");
        identity.keyFile = made + u'/' + identity.name + QStringLiteral(".key");
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_file(QFile::encodeName(identity.certFile).constData(), "r"), &BIO_free);
        X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        if (!cert)
            fail("cannot read " + identity.certFile.toStdString());
        identity.der = derOf(cert.get());
        identity.commonName = CommonNameOf(identity.der);
    };
    load(m_server, "server");
    load(m_untrustedServer, "untrusted-server");
    load(m_otherHostServer, "other-host-server");
    load(m_commonNameOnlyServer, "common-name-only-server");
    load(m_clinic, "clinic");
    load(m_unlabelled, "unlabelled");
    load(m_twin, "twin");
    load(m_expired, "expired");
    load(m_selfSigned, "self-signed");
    m_rootCaFile = made + QStringLiteral("/root-ca.pem");

    // The database is this process's own copy: tests may change it.
    m_home = own.path() + QStringLiteral("/home");
    // Only regular files are copied; the copy goes into a fresh temporary folder, so QFile::copy,
    // which does not overwrite, finds no file in its way.
    const QString source = made + QStringLiteral("/home/.pki/nssdb");
    const QString target = DatabasePath();
    QDir().mkpath(target);
    const QStringList files = QDir(source).entryList(QDir::Files);
    if (files.isEmpty())
        fail("no database in " + source.toStdString());
    for (const QString& name : files) {
        if (!QFile::copy(source + u'/' + name, target + u'/' + name))
            fail("cannot copy " + name.toStdString() + " of the database");
    }
    // HOME moves only once the copy is complete.
    UseTestHome();
}

void TestCertificates::MakeInto(const QString& folder)
{
    // Emptying first removes any marker left behind, so "complete" is absent until this run
    // reaches its end.
    QDir(folder).removeRecursively();
    const QString db = folder + QStringLiteral("/home/.pki/nssdb");
    if (!QDir().mkpath(db))
        fail("cannot make " + db.toStdString());
    // The "sql:" prefix makes certutil and pk12util use the SQLite form of the database.
    const QString sqlDb = QStringLiteral("sql:") + db;
    const auto file = [&folder](const char* name) { return folder + u'/' + QString::fromLatin1(name); };

    const auto rootKey = newEcKey();
    // The root signs itself (empty Issuer); the intermediate below it is signed by the root; both
    // are CAs with P-256 keys.
    const auto root = makeCertificate(
        {{{"O", QStringLiteral("Calmora Testes")}, {"CN", QStringLiteral("Calmora Test Root CA")}}, true},
        rootKey.get(), {});
    const auto intermediateKey = newEcKey();
    const auto intermediate = makeCertificate(
        {{{"O", QStringLiteral("Calmora Testes")}, {"CN", QStringLiteral("Calmora Test Intermediate CA")}}, true},
        intermediateKey.get(), {root.get(), rootKey.get()});
    const QString rootCaFile = file("root-ca.pem");
    writePem(rootCaFile, {root.get()});

    // An unrelated root that is never written or imported: only the untrusted server chains to it.
    const auto otherRootKey = newEcKey();
    const auto otherRoot =
        makeCertificate({{{"CN", QStringLiteral("Untrusted Test Root")}}, true}, otherRootKey.get(), {});

    // Writes the certificate (with the issuers below the root after it) and its key; returns the
    // certificate's DER.
    const auto makeIdentity = [&](const char* name, const CertificateRecipe& recipe, EVP_PKEY* key, Issuer issuer,
                                  const std::vector<X509*>& chain) {
        const auto cert = makeCertificate(recipe, key, issuer);
        std::vector<X509*> pem{cert.get()};
        pem.insert(pem.end(), chain.begin(), chain.end());
        writePem(file((std::string(name) + ".pem").c_str()), pem);
        writeKey(file((std::string(name) + ".key").c_str()), key);
        return derOf(cert.get());
    };

    const CertificateRecipe localServer{
        {{"CN", QStringLiteral("localhost")}}, false, "serverAuth", "IP:127.0.0.1,DNS:localhost"};
    const auto serverKey = newEcKey();
    makeIdentity("server", localServer, serverKey.get(), {root.get(), rootKey.get()}, {});
    const auto untrustedKey = newEcKey();
    makeIdentity("untrusted-server", localServer, untrustedKey.get(), {otherRoot.get(), otherRootKey.get()}, {});
    const auto otherHostKey = newEcKey();
    makeIdentity("other-host-server",
                 {{{"CN", QStringLiteral("elsewhere.test")}}, false, "serverAuth", "DNS:elsewhere.test,IP:127.0.0.2"},
                 otherHostKey.get(), {root.get(), rootKey.get()}, {});
    const auto commonNameOnlyKey = newEcKey();
    // No altNames, so the extension is left out and the host appears only in the CN.
    makeIdentity("common-name-only-server", {{{"CN", QStringLiteral("elsewhere.test")}}, false, "serverAuth"},
                 commonNameOnlyKey.get(), {root.get(), rootKey.get()}, {});

    // The database, as a clinic's machine would have it.
    runTool(folder, {QStringLiteral("certutil"), QStringLiteral("-N"), QStringLiteral("-d"), sqlDb,
                     QStringLiteral("--empty-password")});
    // Trust "C,C,C" marks the root as a trusted CA for all three uses; it is imported without a
    // key.
    runTool(folder, {QStringLiteral("certutil"), QStringLiteral("-A"), QStringLiteral("-n"),
                     QStringLiteral("Calmora Test Root CA"), QStringLiteral("-t"), QStringLiteral("C,C,C"),
                     QStringLiteral("-i"), rootCaFile, QStringLiteral("-d"), sqlDb});
    const auto importPkcs12 = [&](const char* name, const QString& label, EVP_PKEY* key, const QByteArray& der,
                                  const std::vector<X509*>& chain) {
        // makeIdentity returns only DER, so the certificate is parsed back; -K with an empty
        // string matches the empty password the database was made with.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
        X509Ptr cert(d2i_X509(nullptr, &p, der.size()));
        const QString path = file((std::string(name) + ".p12").c_str());
        writePkcs12(path, label, key, cert.get(), chain);
        runTool(folder, {QStringLiteral("pk12util"), QStringLiteral("-i"), path, QStringLiteral("-d"), sqlDb,
                         QStringLiteral("-W"), QStringLiteral("test"), QStringLiteral("-K"), QString()});
    };
    // pk12util names every certificate it imports; dropping the label takes a delete and a
    // re-add of the certificate alone, which finds its key again by the public key.
    const auto dropLabel = [&](const QString& commonName, const QByteArray& der) {
        // Takes the last listing line that starts with the common name and cuts it at its last
        // double space, dropping the trust column: a line "X  u,u,u" gives nickname "X".
        const QString output =
            runTool(folder, {QStringLiteral("certutil"), QStringLiteral("-L"), QStringLiteral("-d"), sqlDb});
        QString nickname;
        for (const QString& line : output.split(u'\n')) {
            if (line.startsWith(commonName))
                nickname = line.left(line.lastIndexOf(QStringLiteral("  "))).trimmed();
        }
        if (nickname.isEmpty())
            fail("no nickname for " + commonName.toStdString());
        // The certificate alone, written as raw DER.
        const QString single = file("single.pem");
        QFile out(single);
        if (!out.open(QIODevice::WriteOnly) || out.write(der) != der.size())
            fail("cannot write " + single.toStdString());
        out.close();
        runTool(folder, {QStringLiteral("certutil"), QStringLiteral("-D"), QStringLiteral("-n"), nickname,
                         QStringLiteral("-d"), sqlDb});
        // Re-added with an empty nickname and trust ",,", i.e. no trust flags.
        runTool(folder, {QStringLiteral("certutil"), QStringLiteral("-A"), QStringLiteral("-n"), QString(),
                         QStringLiteral("-t"), QStringLiteral(",,"), QStringLiteral("-i"), single, QStringLiteral("-d"),
                         sqlDb});
    };

    // RSA, as the clinics' certificates are: the hand-over of an RSA key stays covered.
    const auto clinicKey = newRsaKey();
    // clinic.pem holds the leaf then the intermediate; the PKCS#12 also carries the root, so the
    // import brings the whole chain.
    const QByteArray clinic = makeIdentity(
        "clinic",
        {{{"O", QStringLiteral("ICP-Brasil")}, {"CN", QStringLiteral("CLINICA EXEMPLO LTDA:12345678000199")}},
         false,
         "clientAuth"},
        clinicKey.get(), {intermediate.get(), intermediateKey.get()}, {intermediate.get()});
    importPkcs12("clinic", ClinicLabel(), clinicKey.get(), clinic, {intermediate.get(), root.get()});

    const auto unlabelledKey = newEcKey();
    const QByteArray unlabelled = makeIdentity(
        "unlabelled", {{{"O", QStringLiteral("Consultorio A")}, {"CN", SharedCommonName()}}, false, "clientAuth"},
        unlabelledKey.get(), {root.get(), rootKey.get()}, {});
    // An empty label becomes a null friendly name in writePkcs12.
    importPkcs12("unlabelled", QString(), unlabelledKey.get(), unlabelled, {});
    dropLabel(SharedCommonName(), unlabelled);

    const auto twinKey = newEcKey();
    const QByteArray twin = makeIdentity(
        "twin", {{{"O", QStringLiteral("Consultorio B")}, {"CN", SharedCommonName()}}, false, "clientAuth"},
        twinKey.get(), {root.get(), rootKey.get()}, {});
    importPkcs12("twin", QString(), twinKey.get(), twin, {});
    dropLabel(SharedCommonName(), twin);

    const auto expiredKey = newEcKey();
    // Valid from 400 days ago to 35 days ago, so already expired; it is added below without its
    // key.
    makeIdentity("expired",
                 {{{"CN", QStringLiteral("Certificado Vencido")}},
                  false,
                  "clientAuth",
                  nullptr,
                  -400L * 24 * 3600,
                  -35L * 24 * 3600},
                 expiredKey.get(), {root.get(), rootKey.get()}, {});
    runTool(folder, {QStringLiteral("certutil"), QStringLiteral("-A"), QStringLiteral("-n"),
                     QStringLiteral("Certificado Vencido"), QStringLiteral("-t"), QStringLiteral(",,"),
                     QStringLiteral("-i"), file("expired.pem"), QStringLiteral("-d"), sqlDb});

    const auto selfKey = newEcKey();
    // A CA certificate (authority true) that signs itself, with clientAuth, imported with its key
    // under a label.
    const QByteArray selfSigned = makeIdentity(
        "self-signed", {{{"CN", QStringLiteral("Autoassinado")}}, true, "clientAuth"}, selfKey.get(), {}, {});
    importPkcs12("self-signed", QStringLiteral("Autoassinado"), selfKey.get(), selfSigned, {});

    // Written last: a folder without it was left half made.
    QFile complete(file("complete"));
    if (!complete.open(QIODevice::WriteOnly))
        fail("cannot write " + complete.fileName().toStdString());
}

void MakePasswordProtectedDatabase(const QString& home, const QByteArray& password)
{
    // Instance runs first so the shared folder exists before files are read from pki.Folder().
    const TestCertificates& pki = TestCertificates::Instance();
    const QString db = home + QStringLiteral("/.pki/nssdb");
    const QString sqlDb = QStringLiteral("sql:") + db;
    if (!QDir().mkpath(db))
        fail("cannot make " + db.toStdString());
    // The tools read the password from the first line of a file, which only they read.
    const QString passwordFile = home + QStringLiteral("/password.txt");
    {
        QFile out(passwordFile);
        // The password plus a newline; the write must return all password.size() + 1 bytes.
        if (!out.open(QIODevice::WriteOnly) || out.write(password + '\n') != password.size() + 1)
            fail("cannot write " + passwordFile.toStdString());
    }
    // -f gives the new database its password from the file.
    runTool(home, {QStringLiteral("certutil"), QStringLiteral("-N"), QStringLiteral("-d"), sqlDb, QStringLiteral("-f"),
                   passwordFile});
    // The files the shared database was filled from, password "test".
    for (const char* name : {"clinic.p12", "self-signed.p12"})
        runTool(home, {QStringLiteral("pk12util"), QStringLiteral("-i"), pki.Folder() + u'/' + QLatin1StringView(name),
                       QStringLiteral("-d"), sqlDb, QStringLiteral("-k"), passwordFile, QStringLiteral("-W"),
                       QStringLiteral("test")});
    // The expired certificate goes in alone, without a key; -f supplies the password to open the
    // database.
    runTool(home,
            {QStringLiteral("certutil"), QStringLiteral("-A"), QStringLiteral("-n"),
             QStringLiteral("Certificado Vencido"), QStringLiteral("-t"), QStringLiteral(",,"), QStringLiteral("-i"),
             pki.Expired().certFile, QStringLiteral("-d"), sqlDb, QStringLiteral("-f"), passwordFile});
    QFile::remove(passwordFile);
}

QString CommonNameOf(const QByteArray& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 parses the DER; an unreadable certificate, no CN entry or a failed UTF-8 conversion
    // each give an empty string. Only the first CN entry is read.
    X509Ptr cert(d2i_X509(nullptr, &p, der.size()));
    if (!cert)
        return {};
    X509_NAME* name = X509_get_subject_name(cert.get());
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0)
        return {};
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (length < 0)
        return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

QString PasswordProtectedHome(const QByteArray& password)
{
    // One temporary folder per password, kept until exit; homes[password] makes an empty slot that
    // is filled only after the database is made, so a throw leaves it null and the next call tries
    // again.
    static std::map<QByteArray, std::unique_ptr<QTemporaryDir>> homes;
    std::unique_ptr<QTemporaryDir>& home = homes[password];
    if (!home) {
        auto made = std::make_unique<QTemporaryDir>();
        MakePasswordProtectedDatabase(made->path(), password);
        home = std::move(made);
    }
    return home->path();
}
