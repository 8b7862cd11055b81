/*
 * Checks a downloaded program before it may run, stopping at the first failed step and returning
 * its message. The steps are: the key decodes to 32 bytes, a digest and a signature are given, the
 * signature decodes to 64 bytes, and the file opens and maps. Then the SHA-256 of the mapped bytes
 * must equal the given hex, and Ed25519 verification must pass over the same bytes. The public
 * Sha256Hex wraps the pointer form used here.
 */
#include "online/UpdateSignature.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>

namespace {

QByteArray Sha256Hex(const uchar* Data, qint64 Size) {
    unsigned char Digest[SHA256_DIGEST_LENGTH];
    unsigned int Length = 0;
    // One-shot digest. On failure it returns empty, which can never equal a 64-digit expected
    // text.
    if (!EVP_Digest(Data, size_t(Size), Digest, &Length, EVP_sha256(), nullptr)) return {};
    return QByteArray(reinterpret_cast<const char*>(Digest), int(Length)).toHex();
}

// Strict base64: anything else than the alphabet and padding makes it invalid.
QByteArray DecodeBase64(const QByteArray& Text) {
    // Trimmed first, so a surrounding newline from the information file does not make the text
    // invalid.
    const auto Result = QByteArray::fromBase64Encoding(Text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return Result ? *Result : QByteArray();
}

}  // namespace

QByteArray Sha256Hex(const QByteArray& Bytes) {
    return Sha256Hex(reinterpret_cast<const uchar*>(Bytes.constData()), Bytes.size());
}

QString VerifyUpdateProgram(const QString& FileName, const QByteArray& Sha256HexText, const QByteArray& SignatureBase64,
                            const QByteArray& PublicKeyBase64) {
    const QByteArray Key = DecodeBase64(PublicKeyBase64);
    if (Key.size() != 32)
        return QStringLiteral("This build has no key to verify update programs, so the update cannot be installed");
    if (Sha256HexText.trimmed().isEmpty() || SignatureBase64.trimmed().isEmpty())
        return QStringLiteral("The update information carries no signature for the update program");
    const QByteArray Signature = DecodeBase64(SignatureBase64);
    if (Signature.size() != 64) return QStringLiteral("The signature of the update program is malformed");

    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read the update program %1: %2").arg(FileName, File.errorString());
    // Mapped rather than read: one-shot Ed25519 needs all bytes at once.
    const qint64 Size = File.size();
    static const uchar Empty = 0;
    // A zero-length file cannot be mapped. The static byte gives a non-null pointer with Size 0,
    // so an empty file still goes through the digest and signature checks.
    const uchar* Bytes = Size > 0 ? File.map(0, Size) : &Empty;
    if (!Bytes) return QStringLiteral("Cannot read the update program %1: %2").arg(FileName, File.errorString());

    // Lower-casing the expected text lets upper-case hex match toHex's lower-case output.
    if (Sha256Hex(Bytes, Size) != Sha256HexText.trimmed().toLower())
        return QStringLiteral("The update program does not match its digest; it was damaged or replaced");

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> PublicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(Key.constData()),
                                    size_t(Key.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A failure to build the key or context, or any OpenSSL result other than 1, counts as an
    // invalid signature. The mapping stays valid until File closes on return.
    const bool Valid = PublicKey && Context &&
                       EVP_DigestVerifyInit(Context.get(), nullptr, nullptr, nullptr, PublicKey.get()) == 1 &&
                       EVP_DigestVerify(Context.get(), reinterpret_cast<const unsigned char*>(Signature.constData()),
                                        size_t(Signature.size()), Bytes, size_t(Size)) == 1;
    if (!Valid) return QStringLiteral("The signature of the update program is not valid; it will not be started");
    return {};
}
