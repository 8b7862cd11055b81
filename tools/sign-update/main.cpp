// tessora-sign-update: the vendor's signing of an update.
//   tessora-sign-update keygen PRIVATE.pem
//       writes a new Ed25519 private key (PEM, mode 0600; an existing file is not replaced)
//       and prints the base64 public key for the build setting TESSORA_UPDATE_PUBLIC_KEY.
//   tessora-sign-update sign --key PRIVATE.pem --version A.B.C.D --url URL [--product Tessora]
//                            [--date YYYY-MM-DDTHH:MM:SSZ] PROGRAM
//       prints the update information for PROGRAM (its digest, size and signature, and the
//       signed statement) to standard output; the date defaults to now.
// Exit status: 0 done, 1 failure, 2 usage.
#include "online/UpdateStatement.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Exit status 2 marks a usage error, apart from the status 1 that Fail returns.
int Usage() {
    std::cerr << "usage: tessora-sign-update keygen PRIVATE.pem\n"
                 "       tessora-sign-update sign --key PRIVATE.pem --version A.B.C.D --url URL [--product Tessora]\n"
                 "                                [--date YYYY-MM-DDTHH:MM:SSZ] PROGRAM\n";
    return 2;
}

int Fail(const std::string& Reason) {
    std::cerr << "tessora-sign-update: " << Reason << "\n";
    return 1;
}

// An Ed25519 public key is 32 raw bytes. Any failure gives an empty string.
std::string RawPublicKey(EVP_PKEY* Key) {
    unsigned char Raw[32];
    size_t Length = sizeof Raw;
    if (EVP_PKEY_get_raw_public_key(Key, Raw, &Length) != 1) return {};
    return std::string(reinterpret_cast<const char*>(Raw), Length);
}

// Ed25519 signs the whole message in one step, so no digest is named. The 64-byte signature is
// returned in base64, or empty on any failure, which SignProgram treats as an error.
std::string Sign(EVP_PKEY* Key, const std::string& Message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char Signature[64];
    size_t Length = sizeof Signature;
    if (!Context || EVP_DigestSignInit(Context.get(), nullptr, nullptr, nullptr, Key) != 1 ||
        EVP_DigestSign(Context.get(), Signature, &Length, reinterpret_cast<const unsigned char*>(Message.data()),
                       Message.size()) != 1)
        return {};
    return Base64Encode(std::string(reinterpret_cast<const char*>(Signature), Length));
}

int KeyGen(const std::string& File) {
    TKey Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (!Key) return Fail("no Ed25519 key could be made");
#ifdef _WIN32
    // The "x" flag makes opening fail if the file already exists, as O_EXCL does on POSIX.
    FILE* Out = std::fopen(File.c_str(), "wbx");
#else
    // Readable by its owner only, and never written over an existing key.
    const int Fd = open(File.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    FILE* Out = Fd >= 0 ? fdopen(Fd, "wb") : nullptr;
#endif
    if (!Out) return Fail("cannot create " + File + " (an existing file is not replaced)");
    // The key is written without encryption (no cipher given). Both the write and the close are
    // checked, since close flushes the data.
    const bool Written = PEM_write_PrivateKey(Out, Key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (std::fclose(Out) != 0 || !Written) return Fail("cannot write " + File);
    // The public key is printed only after the private key has been written and closed without
    // error.
    std::cout << Base64Encode(RawPublicKey(Key.get())) << "\n";
    return 0;
}

std::string NowUtc() {
    const std::time_t Now = std::time(nullptr);
    std::tm Utc{};
#ifdef _WIN32
    gmtime_s(&Utc, &Now);
#else
    gmtime_r(&Now, &Utc);
#endif
    char Text[32];
    // The fixed format needs 20 characters plus the terminator, which fits in 32.
    std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc);
    return Text;
}

int SignProgram(int Count, char** Arguments) {
    // The defaults are overwritten by given options, and a repeated option keeps its last value.
    std::map<std::string, std::string> Options = {{"--product", "Tessora"}, {"--date", NowUtc()}};
    std::string Program;
    // Index 2 skips the program name and "sign".
    for (int i = 2; i < Count; ++i) {
        const std::string Argument = Arguments[i];
        if (Argument == "--key" || Argument == "--version" || Argument == "--url" || Argument == "--product" ||
            Argument == "--date") {
            if (i + 1 >= Count) return Usage();
            Options[Argument] = Arguments[++i];
        } else if (Program.empty() && Argument.rfind("--", 0) != 0) {
            Program = Argument;
        } else {
            return Usage();
        }
    }
    if (Program.empty() || !Options.count("--key") || !Options.count("--version") || !Options.count("--url"))
        return Usage();

    FILE* KeyFile = std::fopen(Options["--key"].c_str(), "rb");
    if (!KeyFile) return Fail("cannot read " + Options["--key"]);
    TKey Key(PEM_read_PrivateKey(KeyFile, nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::fclose(KeyFile);
    // A readable key of any other type is refused here, before any signing.
    if (!Key || EVP_PKEY_get_id(Key.get()) != EVP_PKEY_ED25519)
        return Fail(Options["--key"] + " holds no Ed25519 private key");

    std::ifstream In(Program, std::ios::binary);
    if (!In) return Fail("cannot read " + Program);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // bad() tells a read error apart from reaching the end of the file.
    if (In.bad()) return Fail("cannot read " + Program);
    unsigned char Digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size(), Digest);
    static const char Hex[] = "0123456789abcdef";
    std::string DigestHex;
    // Each digest byte becomes two lower-case hex digits, 64 characters in all.
    for (unsigned char B : Digest) DigestHex += {Hex[B >> 4], Hex[B & 15]};

    TUpdateOffer Offer;
    Offer.Product = Options["--product"];
    Offer.Version = Options["--version"];
    Offer.Url = Options["--url"];
    Offer.Sha256 = DigestHex;
    Offer.Size = Bytes.size();
    Offer.Date = Options["--date"];
    // OfferProblem returns empty text for a valid offer, and otherwise the reason, which is
    // reported without signing anything.
    if (const std::string Problem = OfferProblem(Offer); !Problem.empty()) return Fail(Problem);
    // Two signatures are made with the same key: one over the program's bytes and one over the
    // statement text built from the offer.
    const std::string ProgramSignature = Sign(Key.get(), Bytes);
    const std::string StatementSignature = Sign(Key.get(), StatementText(Offer));
    if (ProgramSignature.empty() || StatementSignature.empty()) return Fail("signing failed");
    std::cout << UpdateInformationText(Offer, ProgramSignature, StatementSignature);
    // A failed write to standard output shows up on flush and gives exit status 1.
    return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int Count, char** Arguments) {
    // keygen takes exactly one argument, so any other count falls through to the usage message.
    if (Count == 3 && std::string(Arguments[1]) == "keygen") return KeyGen(Arguments[2]);
    if (Count >= 2 && std::string(Arguments[1]) == "sign") return SignProgram(Count, Arguments);
    return Usage();
}
