#pragma once
// The vendor's signed statement in the update information: what an update is (product,
// version, the local file its version is compared with, the program's address, SHA-256 and
// size, and a date), in one canonical text signed with Ed25519. The program verifies the
// statement before it reads any of these values, and the vendor's signing command writes it,
// so both use this one definition. No Qt: the signing command is a plain program.
//
// The canonical text, UTF-8, lines ending in "\n", in this order:
//   tessora-update-statement-1
//   product=Tessora
//   version=2.1.0.16
//   localversion=tessora.exe
//   url=https://updates.example/tessora-update
//   sha256=<64 lower-case hex digits>
//   size=<decimal bytes>
//   date=2026-12-18T10:00:00Z
// The update information file carries the same values as keys of its [update] section
// (newversion, localversion, updateurl, sha256, size, product, date), the program's own
// signature (signature) and the statement's (statementsignature), both base64.
#include <cstdint>
#include <string>

struct TUpdateOffer {
    std::string Product = "Tessora";
    std::string Version;
    std::string LocalVersion;
    std::string Url;
    std::string Sha256;
    std::uint64_t Size = 0;
    std::string Date;
};

// The text the statement signature covers.
std::string StatementText(const TUpdateOffer& Offer);

// The whole update information file for Offer and the two signatures.
std::string UpdateInformationText(const TUpdateOffer& Offer, const std::string& ProgramSignatureBase64,
                                  const std::string& StatementSignatureBase64);

// Empty when Offer's values are well formed (version of four numbers, a date as above, 64
// hex digits, a URL, printable values without line breaks); otherwise what is wrong.
std::string OfferProblem(const TUpdateOffer& Offer);

// Ed25519 over OpenSSL. Verify is true when SignatureBase64 is a valid signature of Message
// under the raw 32-byte public key PublicKeyBase64.
bool VerifyEd25519(const std::string& PublicKeyBase64, const std::string& Message, const std::string& SignatureBase64);
// Standard base64, and its strict decoding (empty on any error).
std::string Base64Encode(const std::string& Bytes);
std::string Base64Decode(const std::string& Text);
