// OpenSSL, opened when it is first called (see LazyLibrary.h). The program calls it on every TLS
// connection, but only once curl has loaded both libraries to make one: the TLS observer
// (TlsObserver.h) attaches OpenSSL's callbacks to every TLS context curl makes and keeps each
// connection's facts on its SSL object; the client certificate hand-over turns the chosen
// certificate and its key into OpenSSL's objects when a server asks for them; and a failure's
// detail names the alert that ended a connection. Loading the libraries at start cost time and
// memory for nothing. An OpenSSL function not listed here shows up as an undefined reference when
// the program is linked.

#include <cstring>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/LazyLibrary.h"

namespace {

// The libraries' ABI names, which are what the development links point at.
net::LazyLibrary& libcrypto()
{
    static net::LazyLibrary library("libcrypto.so.3");
    return library;
}

net::LazyLibrary& libssl()
{
    static net::LazyLibrary library("libssl.so.3");
    return library;
}

} // namespace

// Each function answers as OpenSSL answers a failure when its library cannot be loaded.
#pragma GCC visibility push(hidden)

void OPENSSL_cleanse(void* ptr, size_t len)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), OPENSSL_cleanse);
    // A secret is wiped whatever happens; explicit_bzero is not optimised away either.
    if (real)
        real(ptr, len);
    else
        explicit_bzero(ptr, len);
}

X509* d2i_X509(X509** a, const unsigned char** in, long len)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), d2i_X509);
    return real ? real(a, in, len) : nullptr;
}

void X509_free(X509* a)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), X509_free);
    if (real)
        real(a);
}

X509_SIG* d2i_X509_SIG(X509_SIG** a, const unsigned char** in, long len)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), d2i_X509_SIG);
    return real ? real(a, in, len) : nullptr;
}

void X509_SIG_free(X509_SIG* a)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), X509_SIG_free);
    if (real)
        real(a);
}

PKCS8_PRIV_KEY_INFO* PKCS8_decrypt(const X509_SIG* p8, const char* pass, int passlen)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), PKCS8_decrypt);
    return real ? real(p8, pass, passlen) : nullptr;
}

void PKCS8_PRIV_KEY_INFO_free(PKCS8_PRIV_KEY_INFO* a)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), PKCS8_PRIV_KEY_INFO_free);
    if (real)
        real(a);
}

EVP_PKEY* EVP_PKCS82PKEY(const PKCS8_PRIV_KEY_INFO* p8)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), EVP_PKCS82PKEY);
    return real ? real(p8) : nullptr;
}

void EVP_PKEY_free(EVP_PKEY* pkey)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), EVP_PKEY_free);
    if (real)
        real(pkey);
}

OPENSSL_STACK* OPENSSL_sk_new_null(void)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), OPENSSL_sk_new_null);
    return real ? real() : nullptr;
}

int OPENSSL_sk_push(OPENSSL_STACK* st, const void* data)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), OPENSSL_sk_push);
    return real ? real(st, data) : 0;
}

void OPENSSL_sk_pop_free(OPENSSL_STACK* st, void (*func)(void*))
{
    CALMORA_LAZY_FUNCTION(libcrypto(), OPENSSL_sk_pop_free);
    if (real)
        real(st, func);
}

SSL_CTX* SSL_get_SSL_CTX(const SSL* ssl)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_get_SSL_CTX);
    return real ? real(ssl) : nullptr;
}

int SSL_CTX_set_ex_data(SSL_CTX* ctx, int idx, void* data)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_CTX_set_ex_data);
    return real ? real(ctx, idx, data) : 0;
}

void* SSL_CTX_get_ex_data(const SSL_CTX* ctx, int idx)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_CTX_get_ex_data);
    return real ? real(ctx, idx) : nullptr;
}

void SSL_CTX_set_client_cert_cb(SSL_CTX* ctx, int (*client_cert_cb)(SSL* ssl, X509** x509, EVP_PKEY** pkey))
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_CTX_set_client_cert_cb);
    if (real)
        real(ctx, client_cert_cb);
}

int SSL_use_cert_and_key(SSL* ssl, X509* x509, EVP_PKEY* privatekey, STACK_OF(X509) * chain, int override)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_use_cert_and_key);
    return real ? real(ssl, x509, privatekey, chain, override) : 0;
}

void SSL_CTX_set_info_callback(SSL_CTX* ctx, void (*cb)(const SSL* ssl, int type, int val))
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_CTX_set_info_callback);
    if (real)
        real(ctx, cb);
}

void SSL_CTX_set_msg_callback(SSL_CTX* ctx, void (*cb)(int write_p, int version, int content_type, const void* buf,
                                                       size_t len, SSL* ssl, void* arg))
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_CTX_set_msg_callback);
    if (real)
        real(ctx, cb);
}

int SSL_version(const SSL* ssl)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_version);
    return real ? real(ssl) : 0;
}

const char* SSL_alert_desc_string_long(int value)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_alert_desc_string_long);
    return real ? real(value) : "unknown";
}

int CRYPTO_get_ex_new_index(int class_index, long argl, void* argp, CRYPTO_EX_new* new_func, CRYPTO_EX_dup* dup_func,
                            CRYPTO_EX_free* free_func)
{
    CALMORA_LAZY_FUNCTION(libcrypto(), CRYPTO_get_ex_new_index);
    return real ? real(class_index, argl, argp, new_func, dup_func, free_func) : -1;
}

int SSL_set_ex_data(SSL* ssl, int idx, void* data)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_set_ex_data);
    return real ? real(ssl, idx, data) : 0;
}

void* SSL_get_ex_data(const SSL* ssl, int idx)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_get_ex_data);
    return real ? real(ssl, idx) : nullptr;
}

int SSL_is_init_finished(const SSL* ssl)
{
    CALMORA_LAZY_FUNCTION(libssl(), SSL_is_init_finished);
    return real ? real(ssl) : 0;
}

#pragma GCC visibility pop
