#pragma once

#include <memory>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/NssHeaders.h"

// Owning handles for the C libraries under the network stand-ins. Each deleter is the one the
// library documents for the handle, so a handle is released exactly once, also on a throw.

namespace net {

template <auto Fn> struct CDeleter
{
    template <typename T> void operator()(T* p) const noexcept
    {
        if (p)
            Fn(p);
    }
};

inline void FreeSecItem(SECItem* item)
{
    SECITEM_FreeItem(item, PR_TRUE);
}

inline void FreeEncryptedKeyInfo(SECKEYEncryptedPrivateKeyInfo* info)
{
    SECKEY_DestroyEncryptedPrivateKeyInfo(info, PR_TRUE);
}

// A database opened with SECMOD_OpenUserDB is closed before the slot reference goes.
inline void CloseUserDatabase(PK11SlotInfo* slot)
{
    SECMOD_CloseUserDB(slot);
    PK11_FreeSlot(slot);
}

inline void FreeX509Stack(STACK_OF(X509) * stack)
{
    sk_X509_pop_free(stack, X509_free);
}

using CurlEasyPtr = std::unique_ptr<CURL, CDeleter<curl_easy_cleanup>>;
using CurlMultiPtr = std::unique_ptr<CURLM, CDeleter<curl_multi_cleanup>>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CDeleter<curl_slist_free_all>>;

using NssCertPtr = std::unique_ptr<CERTCertificate, CDeleter<CERT_DestroyCertificate>>;
using NssCertListPtr = std::unique_ptr<CERTCertList, CDeleter<CERT_DestroyCertList>>;
using NssCertChainPtr = std::unique_ptr<CERTCertificateList, CDeleter<CERT_DestroyCertificateList>>;
using NssPrivateKeyPtr = std::unique_ptr<SECKEYPrivateKey, CDeleter<SECKEY_DestroyPrivateKey>>;
using NssSlotPtr = std::unique_ptr<PK11SlotInfo, CDeleter<PK11_FreeSlot>>;
using NssUserDatabasePtr = std::unique_ptr<PK11SlotInfo, CDeleter<CloseUserDatabase>>;
using NssItemPtr = std::unique_ptr<SECItem, CDeleter<FreeSecItem>>;
using NssEncryptedKeyPtr = std::unique_ptr<SECKEYEncryptedPrivateKeyInfo, CDeleter<FreeEncryptedKeyInfo>>;
using NssTextPtr = std::unique_ptr<char, CDeleter<PORT_Free>>;
using NssGenericObjectsPtr = std::unique_ptr<PK11GenericObject, CDeleter<PK11_DestroyGenericObjects>>;

using X509Ptr = std::unique_ptr<X509, CDeleter<X509_free>>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), CDeleter<FreeX509Stack>>;
using X509SigPtr = std::unique_ptr<X509_SIG, CDeleter<X509_SIG_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, CDeleter<EVP_PKEY_free>>;
using Pkcs8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, CDeleter<PKCS8_PRIV_KEY_INFO_free>>;

} // namespace net
