// Owning pointers for the OpenSSL objects the plug-ins handle.
#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace tarq {

// A deleter with no state: the free function is part of the type, so each alias below fixes its
// own release call.
template <typename T, void (*Free)(T*)>
struct TOpenSslFree {
  // unique_ptr calls this only for a non-null pointer, so Free never receives null from it.
  void operator()(T* object) const { Free(object); }
};

// BIO_free returns an int, but the deleter template needs a function returning void, so this
// wrapper drops the result.
inline void FreeBio(BIO* bio) { BIO_free(bio); }
// A stack that owns its certificates.
inline void FreeCertificates(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
// A stack that borrows them.
inline void FreeStackOnly(STACK_OF(X509) * stack) { sk_X509_free(stack); }

using TX509Ptr = std::unique_ptr<X509, TOpenSslFree<X509, X509_free>>;
using TKeyPtr = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using TBioPtr = std::unique_ptr<BIO, TOpenSslFree<BIO, FreeBio>>;
using TCmsPtr = std::unique_ptr<CMS_ContentInfo, TOpenSslFree<CMS_ContentInfo, CMS_ContentInfo_free>>;
using TCrlPtr = std::unique_ptr<X509_CRL, TOpenSslFree<X509_CRL, X509_CRL_free>>;
using TX509StorePtr = std::unique_ptr<X509_STORE, TOpenSslFree<X509_STORE, X509_STORE_free>>;
using TX509StoreCtxPtr =
    std::unique_ptr<X509_STORE_CTX, TOpenSslFree<X509_STORE_CTX, X509_STORE_CTX_free>>;
using TCertificatesPtr = std::unique_ptr<STACK_OF(X509), TOpenSslFree<STACK_OF(X509), FreeCertificates>>;
using TBorrowedStackPtr = std::unique_ptr<STACK_OF(X509), TOpenSslFree<STACK_OF(X509), FreeStackOnly>>;

}  // namespace tarq
