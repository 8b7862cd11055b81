#pragma once
#include "online/UpdateSignature.h"
#include "online/UpdateStatement.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

// An Ed25519 key pair that lives as long as the test.
class TTestSigner {
public:
    TTestSigner() : FKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}
    QByteArray PublicBase64() const {
        unsigned char Raw[32];
        size_t Length = sizeof Raw;
        EVP_PKEY_get_raw_public_key(FKey.get(), Raw, &Length);
        return QByteArray(reinterpret_cast<const char*>(Raw), int(Length)).toBase64();
    }
    QByteArray SignBase64(const QByteArray& Data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char Signature[64];
        size_t Length = sizeof Signature;
        EVP_DigestSignInit(Context.get(), nullptr, nullptr, nullptr, FKey.get());
        EVP_DigestSign(Context.get(), Signature, &Length, reinterpret_cast<const unsigned char*>(Data.constData()),
                       size_t(Data.size()));
        return QByteArray(reinterpret_cast<const char*>(Signature), int(Length)).toBase64();
    }

    // Update information offering Program as Offer describes it (digest, size and, unless
    // given, a date filled in), with the statement signed and the program signed, or with
    // ProgramSignature as the program's signature when it is not null.
    QByteArray Information(TUpdateOffer Offer, const QByteArray& Program,
                           const QByteArray& ProgramSignature = {}) const {
        Offer.Sha256 = Sha256Hex(Program).toStdString();
        Offer.Size = std::uint64_t(Program.size());
        if (Offer.Date.empty()) Offer.Date = "2026-06-01T12:00:00Z";
        const QByteArray Statement = SignBase64(QByteArray::fromStdString(StatementText(Offer)));
        const QByteArray OfProgram = ProgramSignature.isNull() ? SignBase64(Program) : ProgramSignature;
        return QByteArray::fromStdString(
            UpdateInformationText(Offer, OfProgram.toStdString(), Statement.toStdString()));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> FKey;
};
