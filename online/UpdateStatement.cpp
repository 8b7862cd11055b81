/*
 * The one definition of an update offer, used by both the signing command and the verifier.
 * StatementText builds the exact text the statement signature covers, and UpdateInformationText
 * writes the information file with both signatures. OfferProblem checks the values before either
 * is built. VerifyEd25519 checks a signature, with keys and signatures decoded through the strict
 * Base64Decode.
 */
#include "online/UpdateStatement.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// The first line of every statement. Changing it changes the signed text, so earlier signatures no
// longer verify.
const char* const StatementHead = "tessora-update-statement-1";

bool IsVersion(const std::string& Text) {
    int Parts = 0;
    std::size_t Digits = 0;
    for (char C : Text + '.') {
        if (C == '.') {
            if (Digits == 0 || Digits > 5) return false;
            ++Parts;
            Digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(C))) {
            ++Digits;
        } else {
            return false;
        }
    }
    return Parts == 4;
}

// YYYY-MM-DDTHH:MM:SSZ: equal lengths, so dates compare as text.
bool IsDate(const std::string& Text) {
    const std::string Shape = "dddd-dd-ddTdd:dd:ddZ";
    if (Text.size() != Shape.size()) return false;
    for (std::size_t i = 0; i < Shape.size(); ++i)
        if (Shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(Text[i])) : Text[i] != Shape[i]) return false;
    return true;
}

bool IsLowerHex(const std::string& Text, std::size_t Length) {
    // Upper-case hex is rejected, so the signed text has only one spelling of a digest.
    return Text.size() == Length &&
           std::all_of(Text.begin(), Text.end(), [](char C) { return std::isdigit(C) || (C >= 'a' && C <= 'f'); });
}

// A value that cannot break a line of the statement or of the information file.
bool IsPlainValue(const std::string& Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char C) { return static_cast<unsigned char>(C) >= 0x20 && C != 0x7F; });
}

}  // namespace

std::string StatementText(const TUpdateOffer& Offer) {
    // Order, keys and "\n" separators are fixed. Any change alters the signed bytes, and existing
    // signatures stop verifying. Size is written as plain decimal.
    return std::string(StatementHead) + "\nproduct=" + Offer.Product + "\nversion=" + Offer.Version +
           "\nlocalversion=" + Offer.LocalVersion + "\nurl=" + Offer.Url + "\nsha256=" + Offer.Sha256 +
           "\nsize=" + std::to_string(Offer.Size) + "\ndate=" + Offer.Date + "\n";
}

std::string UpdateInformationText(const TUpdateOffer& Offer, const std::string& ProgramSignatureBase64,
                                  const std::string& StatementSignatureBase64) {
    // The same values with CRLF line ends and a different key order. Values go in unescaped, so a
    // line break in one would add a line, which OfferProblem rules out.
    return "[update]\r\nnewversion=" + Offer.Version + "\r\nlocalversion=" + Offer.LocalVersion +
           "\r\nupdateurl=" + Offer.Url + "\r\nsha256=" + Offer.Sha256 + "\r\nsignature=" + ProgramSignatureBase64 +
           "\r\nsize=" + std::to_string(Offer.Size) + "\r\nproduct=" + Offer.Product + "\r\ndate=" + Offer.Date +
           "\r\nstatementsignature=" + StatementSignatureBase64 + "\r\n";
}

std::string OfferProblem(const TUpdateOffer& Offer) {
    // Sha256 is not in this list because IsLowerHex checks it later. The first failing check is
    // the one reported.
    for (const std::string* Value : {&Offer.Product, &Offer.Version, &Offer.LocalVersion, &Offer.Url, &Offer.Date})
        if (!IsPlainValue(*Value)) return "a value holds a line break or a control character";
    if (Offer.Product.empty()) return "no product is named";
    if (!IsVersion(Offer.Version)) return "the version is not four numbers";
    if (Offer.Url.rfind("https://", 0) != 0 && Offer.Url.rfind("http://", 0) != 0)
        return "the program's address is not an http or https address";
    if (!IsLowerHex(Offer.Sha256, 64)) return "the SHA-256 digest is not 64 lower-case hex digits";
    if (Offer.Size == 0) return "the program's size is missing";
    if (!IsDate(Offer.Date)) return "the date is not of the form YYYY-MM-DDTHH:MM:SSZ";
    return {};
}

std::string Base64Encode(const std::string& Bytes) {
    // EVP_EncodeBlock writes 4 characters per 3 bytes plus a NUL, hence the +1. For 5 bytes that
    // is 4*((5+2)/3) = 8 characters + 1. The string is then cut to the returned length.
    std::string Text(4 * ((Bytes.size() + 2) / 3) + 1, '\0');
    const int Length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()),
                                       reinterpret_cast<const unsigned char*>(Bytes.data()), int(Bytes.size()));
    Text.resize(std::size_t(std::max(Length, 0)));
    return Text;
}

std::string Base64Decode(const std::string& Text) {
    // Empty text, a length that is not a multiple of 4, or a character outside the alphabet gives
    // empty.
    if (Text.empty() || Text.size() % 4 != 0) return {};
    for (char C : Text)
        if (!std::isalnum(static_cast<unsigned char>(C)) && C != '+' && C != '/' && C != '=') return {};
    std::string Bytes(Text.size() / 4 * 3, '\0');
    const int Length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(Bytes.data()),
                                       reinterpret_cast<const unsigned char*>(Text.data()), int(Text.size()));
    if (Length < 0) return {};
    // EVP_DecodeBlock keeps the bytes the padding stands for.
    std::size_t Padding = 0;
    for (auto It = Text.rbegin(); It != Text.rend() && *It == '='; ++It) ++Padding;
    if (Padding > 2) return {};
    // EVP_DecodeBlock returns 3 bytes per 4 characters, padding included. So an 8-character text
    // ending in "==" returns 6, less 2, giving 4 bytes.
    Bytes.resize(std::size_t(Length) - Padding);
    return Bytes;
}

bool VerifyEd25519(const std::string& PublicKeyBase64, const std::string& Message, const std::string& SignatureBase64) {
    // Malformed base64 decodes to empty, which fails the size check below and returns false.
    const std::string Key = Base64Decode(PublicKeyBase64);
    const std::string Signature = Base64Decode(SignatureBase64);
    if (Key.size() != 32 || Signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> PublicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(Key.data()),
                                    Key.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return PublicKey && Context &&
           EVP_DigestVerifyInit(Context.get(), nullptr, nullptr, nullptr, PublicKey.get()) == 1 &&
           EVP_DigestVerify(Context.get(), reinterpret_cast<const unsigned char*>(Signature.data()), Signature.size(),
                            reinterpret_cast<const unsigned char*>(Message.data()), Message.size()) == 1;
}
