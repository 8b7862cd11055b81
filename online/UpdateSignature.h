#pragma once
// Checks a downloaded update program against the SHA-256 digest and the Ed25519
// signature that the update information gives for it, before anything may start it.
#include <QByteArray>
#include <QString>

// Empty when FileName's bytes have the digest Sha256Hex (hex, any letter case) and
// SignatureBase64 (64 bytes) is a valid Ed25519 signature of them under PublicKeyBase64
// (the raw 32-byte key); otherwise the reason, fit to show to the user.
QString VerifyUpdateProgram(const QString& FileName, const QByteArray& Sha256Hex, const QByteArray& SignatureBase64,
                            const QByteArray& PublicKeyBase64);

// Lower-case hex SHA-256 of Bytes.
QByteArray Sha256Hex(const QByteArray& Bytes);
