#pragma once
// A self-signed certificate for 127.0.0.1, made for one test run (no files, no fixtures).
#include "LoopbackHttpServer.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

inline TTlsIdentity MakeLoopbackIdentity(const char* CommonName) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                            &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> Certificate(X509_new(), &X509_free);
    // Versions count from zero, so 2 means X.509 v3, the version that allows the extensions added
    // below.
    X509_set_version(Certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(Certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(Certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(Certificate.get()), 24 * 3600);
    X509_set_pubkey(Certificate.get(), Key.get());
    X509_NAME* Name = X509_get_subject_name(Certificate.get());
    X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(CommonName), -1, -1, 0);
    X509_set_issuer_name(Certificate.get(), Name);
    X509V3_CTX Context;
    X509V3_set_ctx_nodb(&Context);
    // The certificate is passed as both issuer and subject, so the extension context describes a
    // self-signed certificate.
    X509V3_set_ctx(&Context, Certificate.get(), Certificate.get(), nullptr, nullptr, 0);
    for (const auto& [Nid, Value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        // Each extension is built from its configuration string. X509_add_ext adds a copy, so the
        // original is freed right away.
        X509_EXTENSION* Extension = X509V3_EXT_conf_nid(nullptr, &Context, Nid, Value);
        X509_add_ext(Certificate.get(), Extension, -1);
        X509_EXTENSION_free(Extension);
    }
    // Signed last: any field or extension changed after this would no longer match the signature.
    X509_sign(Certificate.get(), Key.get(), EVP_sha256());

    // BIO_get_mem_data only points into the BIO's memory, so the bytes are copied into a
    // QByteArray before the BIO is freed.
    const auto Pem = [](auto Write) {
        std::unique_ptr<BIO, decltype(&BIO_free)> Out(BIO_new(BIO_s_mem()), &BIO_free);
        Write(Out.get());
        char* Data = nullptr;
        const long Length = BIO_get_mem_data(Out.get(), &Data);
        return QByteArray(Data, qsizetype(Length));
    };
    const QByteArray CertificatePem = Pem([&](BIO* Out) { PEM_write_bio_X509(Out, Certificate.get()); });
    const QByteArray KeyPem =
        Pem([&](BIO* Out) { PEM_write_bio_PrivateKey(Out, Key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    // QSsl::Ec must match the EC key generated above, or Qt would fail to read the PEM.
    return {QSslCertificate(CertificatePem, QSsl::Pem), QSslKey(KeyPem, QSsl::Ec, QSsl::Pem)};
}
