// TkbsLifeUpdate against a server of the test's own on 127.0.0.1, with update programs
// signed by a key pair made in the test.
#include "LoopbackHttpServer.h"
#include "TestSigner.h"
#include "online/UpdateSignature.h"
#include "online/kbsLifeUpdate.h"
#include "support/PeakMemory.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>
#include <ostream>

// gtest uses this overload to print QString values in failure messages as quoted text.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

// An update program that leaves a mark in the folder it was started in.
const QByteArray UpdateProgram = "#!/bin/sh\necho ran > ran.txt\n";

// Truncate makes a rewrite replace a longer old file completely; an ASSERT here ends only the
// helper.
void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
}

class LifeUpdate : public ::testing::Test {
protected:
    // Points the update functions at the temporary folder and installs the test signer's public
    // key; both are set through free functions, not on a checker.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        SetUpdateFolder(Folder.path());
        SetUpdatePublicKey(Signer.PublicBase64());
    }
    // Clears both settings so the next test does not inherit this folder or key.
    void TearDown() override {
        SetUpdateFolder({});
        SetUpdatePublicKey({});
    }

    // The update information, signed, with the digest and signature of Program unless given.
    QByteArray Info(const QByteArray& NewVersion, const QByteArray& LocalName = "missing.exe",
                    const QByteArray& Program = UpdateProgram, QByteArray Signature = {}) const {
        // LocalVersion names the file whose version the offer is compared with; the default
        // "missing.exe" does not exist, so the program's own version is used.
        TUpdateOffer Offer;
        Offer.Version = NewVersion.toStdString();
        Offer.LocalVersion = LocalName.toStdString();
        // The offer points at the update program's path on this test's server.
        Offer.Url = Server.Url("/tessora-update").toStdString();
        return Signer.Information(Offer, Program, Signature);
    }

    // Done is set by the check's callback; Errors collects every error text in order.
    struct TCheckResult {
        bool Done = false, Available = false;
        QString UpdateURL;
        QStringList Errors;
    };
    // Installs the error handler, starts the check against /update.inf and waits up to 10 s for
    // its callback; Result is captured by reference, so it fills only while this call waits.
    TCheckResult Check(TkbsLifeUpdate& Checker) {
        TCheckResult Result;
        Checker.SetOnError([&](TAsyncUrl*, const QString& Text) { Result.Errors << Text; });
        Checker.CheckForUpdate(Server.Url("/update.inf"), [&](TkbsLifeUpdate*, bool Available, const QString& Url) {
            Result.Done = true;
            Result.Available = Available;
            Result.UpdateURL = Url;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Result.Done; }, 10000));
        return Result;
    }
    // Downloads the program the last check named; the errors it reported.
    QStringList Download(TkbsLifeUpdate& Checker, const QString& Url, bool& Success) {
        QStringList Errors;
        bool Done = false;
        Checker.SetOnError([&](TAsyncUrl*, const QString& Text) { Errors << Text; });
        // Success is written only if the callback runs, so callers preset it to the opposite of
        // what they expect, as the tests do with true before a failing download.
        Checker.DownloadUpdate(Url, [&](TkbsLifeUpdate*, bool Ok) {
            Done = true;
            Success = Ok;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Done; }, 10000));
        return Errors;
    }

    void WriteState(const QByteArray& Ready, const QByteArray& Installed, const QByteArray& Program = UpdateProgram) {
        WriteFile(UpdateProgramFile(), Program);
        WriteFile(UpdateStateFile(),
                  Info("9.0.0.0", "missing.exe", Program) + "ready=" + Ready + "\r\ninstalled=" + Installed + "\r\n");
    }
    // Reads a key of section "update", or "na" when the key is absent.
    std::string StateValue(const char* Key) const {
        return TIniFile(UpdateStateFile().toStdString()).ReadString("update", Key, "na");
    }
    // The script writes ran.txt in its working directory, so finding it in the folder within 5 s
    // shows the program was started there.
    bool ProgramRan() {
        return QTest::qWaitFor([this] { return QFile::exists(Folder.filePath("ran.txt")); }, 5000);
    }

    // Members are destroyed in reverse order: Signer, then Folder, then Server.
    TLoopbackHttpServer Server;
    QTemporaryDir Folder;
    TTestSigner Signer;
};

TEST(UpdateVersion, ComparesFourUnsignedSixteenBitParts) {
    const TVersion Local{2, 1, 0, 15};
    struct TCase {
        const char* Offered;
        bool Newer;
    };
    const TCase Cases[] = {
        {"2.1.0.16", true},  {"2.1.0.15", false},   {"2.0.9.99", false},
        {"3.0.0.0", true},   {"2.a.0.0", true},  // a letter counts as 65535
        {"2.1.0.16.", true},                     // a trailing dot still makes four parts
        {"2.1.16", false},   {"2.1.0.16.1", false}, {"2.1..16", true},
        {"2.1.0.-1", true},  {"", false},           {"2.1.0.65551", false},  // kept as 16 bits: 65551 is 15
    };
    // Shorter or longer lists of parts and the empty string are not newer; a part of 65551 is kept
    // as 65551 - 65536 = 15, which equals the local part.
    for (const TCase& Case : Cases) EXPECT_EQ(IsNewerVersion(Case.Offered, Local), Case.Newer) << Case.Offered;
    // The first part decides: 2 beats 1, whatever the later parts are.
    EXPECT_TRUE(IsNewerVersion("2.0.0.0", {1, 65535, 65535, 65535}));
    // With the letter counted as 65535, "1.b.0.0" equals the local version, so it is not newer.
    EXPECT_FALSE(IsNewerVersion("1.b.0.0", {1, 65535, 0, 0}));
}

TEST_F(LifeUpdate, ComparesWithTheNamedFileOrTheProgramsOwnVersion) {
    // A file without version information counts as 0.0.0.0; a name that does not exist
    // falls back to the program itself, whose version is the build's (1.0.0.0 here).
    WriteFile(Folder.filePath("plain.dat"), "no version here");
    // Plain is plain.dat's path relative to the application folder, the form a LocalName takes
    // here.
    const QByteArray Plain =
        QDir(QString::fromStdString(GetAppFolder())).relativeFilePath(Folder.filePath("plain.dat")).toUtf8();
    // The signed version must be newer than this program too: no downgrade.
    struct TCase {
        QByteArray NewVersion, LocalName;
        bool Available;
        const char* Refusal;
    };
    const TCase Cases[] = {
        {"1.0.0.1", Plain, true, nullptr},
        {"0.0.0.1", Plain, false, nullptr},  // newer than the file, older than this program
        {"1.0.0.0", "missing.exe", false, nullptr},
        {"1.0.0.1", "missing.exe", true, nullptr},
        {"1.0.1", "missing.exe", false, "the version is not four numbers"},
        {"1.0.0.1", "", true, nullptr},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.NewVersion.toStdString() + " against " + Case.LocalName.toStdString());
        // Each row serves new information and uses a fresh checker.
        Server.Serve("/update.inf", Info(Case.NewVersion, Case.LocalName));
        TkbsLifeUpdate Checker;
        const TCheckResult Result = Check(Checker);
        EXPECT_EQ(Result.Available, Case.Available);
        if (Case.Refusal) {
            ASSERT_EQ(Result.Errors.size(), 1);
            EXPECT_TRUE(Result.Errors[0].contains(QString::fromUtf8(Case.Refusal))) << Result.Errors[0].toStdString();
        } else {
            EXPECT_EQ(Result.UpdateURL, Server.Url("/tessora-update"));
            EXPECT_TRUE(Result.Errors.isEmpty()) << Result.Errors.join(" | ").toStdString();
        }
    }
}

// What an attacker on the network path could send instead of the vendor's offer: an old
// program with its genuine signature and a higher claimed version, a changed address,
// another signer, another product's offer, an offer older than the last one accepted, or
// update information without a signed statement. None of it is offered, each with its reason.
TEST_F(LifeUpdate, OffersTheVendorDidNotSignOrThatGoBackAreRefused) {
    // Records an accepted date in wupdate.date, which the stale row's earlier date must not go
    // below.
    WriteFile(Folder.filePath("wupdate.date"), "[update]\r\naccepted=2026-06-01T12:00:00Z\r\n");
    TUpdateOffer Genuine;
    Genuine.Version = "9.0.0.0";
    Genuine.Url = Server.Url("/tessora-update").toStdString();
    Genuine.Date = "2026-06-01T12:00:00Z";
    const QByteArray Good = Signer.Information(Genuine, UpdateProgram);
    // Both copy the genuine offer and change one field: the product name, or a date one second
    // before the recorded one.
    TUpdateOffer OtherProduct = Genuine, Stale = Genuine;
    OtherProduct.Product = "Othertool";
    Stale.Date = "2026-05-31T23:59:59Z";
    // Has its own key pair, whose signatures the installed public key does not accept.
    TTestSigner Stranger;
    const struct {
        const char* Name;
        QByteArray Information;
        const char* Refusal;
    } Cases[] = {
        {"replayed with a higher version", QByteArray(Good).replace("newversion=9.0.0.0", "newversion=99.9.9.9"),
         "The update information is not signed by the vendor; it is ignored"},
        {"another address", QByteArray(Good).replace("/tessora-update", "/other-program"), "not signed by the vendor"},
        {"another signer", Stranger.Information(Genuine, UpdateProgram), "not signed by the vendor"},
        {"another product", Signer.Information(OtherProduct, UpdateProgram),
         "The update is for another product (Othertool); it is ignored"},
        {"older than the last accepted", Signer.Information(Stale, UpdateProgram),
         "The update information is older than the last one accepted (2026-06-01T12:00:00Z); it is ignored"},
        {"no signed statement",
         "[update]\r\nnewversion=9.0.0.0\r\nupdateurl=" + Server.Url("/tessora-update").toLatin1() +
             "\r\nsha256=" + Sha256Hex(UpdateProgram) + "\r\nsignature=" + Signer.SignBase64(UpdateProgram) + "\r\n",
         "The update information is not valid: no product is named"},
    };
    // Every row must give no offer, no address and exactly one error that carries its reason.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Server.Serve("/update.inf", Case.Information);
        TkbsLifeUpdate Checker;
        const TCheckResult Result = Check(Checker);
        EXPECT_FALSE(Result.Available);
        EXPECT_TRUE(Result.UpdateURL.isEmpty());
        ASSERT_EQ(Result.Errors.size(), 1);
        EXPECT_TRUE(Result.Errors[0].contains(QString::fromUtf8(Case.Refusal))) << Result.Errors[0].toStdString();
    }
    // The unaltered information is offered, showing that each refusal above came from the change
    // in its row.
    Server.Serve("/update.inf", Good);
    {
        TkbsLifeUpdate Checker;
        EXPECT_TRUE(Check(Checker).Available);
    }
    // Without a public key nothing can be verified, so even the genuine information is refused
    // with "no key".
    SetUpdatePublicKey({});
    TkbsLifeUpdate Checker;
    const TCheckResult Unverifiable = Check(Checker);
    EXPECT_FALSE(Unverifiable.Available);
    ASSERT_EQ(Unverifiable.Errors.size(), 1);
    EXPECT_TRUE(Unverifiable.Errors[0].contains("no key")) << Unverifiable.Errors[0].toStdString();
}

// A release as the vendor publishes it: a key made and a program signed by the signing
// command, its public key in the build. The check offers it and the download keeps it.
TEST_F(LifeUpdate, AReleaseSignedWithTheVendorsCommandIsOfferedAndKept) {
    const QString Tool = QString::fromStdString(GetAppFolder()) + QStringLiteral("tessora-sign-update");
    // Returns the exit code, or -1 when the tool did not end within 30 s or did not exit normally;
    // standard output goes to Output.
    const auto Run = [&Tool](const QStringList& Arguments, QByteArray& Output) {
        QProcess Process;
        Process.start(Tool, Arguments);
        const bool Ended = Process.waitForFinished(30000);
        Output = Process.readAllStandardOutput();
        return Ended && Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    };
    const QString Key = Folder.filePath(QStringLiteral("vendor.pem"));
    const QString Program = Folder.filePath(QStringLiteral("release.bin"));
    WriteFile(Program, UpdateProgram);
    QByteArray PublicKey, Information;
    // keygen writes the public key to standard output, which Run puts in PublicKey.
    ASSERT_EQ(Run({"keygen", Key}, PublicKey), 0);
    // The private key file must not be readable by group or others.
    EXPECT_EQ(QFile::permissions(Key) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Clears PublicKey first; a second keygen onto the same path exits with 1.
    EXPECT_EQ(Run({"keygen", Key}, PublicKey = {}), 1);  // an existing key is never replaced
    ASSERT_EQ(Run({"keygen", Folder.filePath(QStringLiteral("again.pem"))}, PublicKey), 0);
    // sign prints the signed update information to standard output.
    ASSERT_EQ(Run({"sign", "--key", Folder.filePath(QStringLiteral("again.pem")), "--version", "9.1.0.0", "--url",
                   Server.Url("/tessora-update"), "--date", "2026-07-01T08:00:00Z", Program},
                  Information),
              0);
    EXPECT_TRUE(Information.contains("date=2026-07-01T08:00:00Z"));
    // Trimmed to drop the line ending printed after the key.
    SetUpdatePublicKey(PublicKey.trimmed());
    Server.Serve("/update.inf", Information);
    Server.Serve("/tessora-update", UpdateProgram);
    TkbsLifeUpdate Checker;
    const TCheckResult Found = Check(Checker);
    ASSERT_TRUE(Found.Available) << Found.Errors.join(" | ").toStdString();
    bool Success = false;
    EXPECT_TRUE(Download(Checker, Found.UpdateURL, Success).isEmpty());
    EXPECT_TRUE(Success);
    // The state kept after the download records the signed version and date.
    EXPECT_EQ(StateValue("newversion"), "9.1.0.0");
    EXPECT_EQ(StateValue("date"), "2026-07-01T08:00:00Z");
}

TEST_F(LifeUpdate, AFailedOrIncompleteCheckOffersNothing) {
    Server.Serve("/no-url.inf", "[update]\nnewversion=9.0.0.0\n");
    {
        TkbsLifeUpdate Checker;
        // /update.inf has no route yet, so the check fails with the server's 404.
        const TCheckResult Result = Check(Checker);  // /update.inf is not served: 404
        EXPECT_FALSE(Result.Available);
        ASSERT_EQ(Result.Errors.size(), 1);
        EXPECT_TRUE(Result.Errors[0].contains("404"));
    }
    // Information without an address or a signature gives no offer; its errors are not checked
    // here.
    Server.Serve("/update.inf", "[update]\nnewversion=9.0.0.0\n");
    TkbsLifeUpdate Checker;
    EXPECT_FALSE(Check(Checker).Available);
}

// Size zero bytes, gzip-packed a megabyte at a time (a few hundred kilobytes for a bomb).
QByteArray GzipOfZeros(std::size_t Size) {
    z_stream Z{};
    deflateInit2(&Z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const QByteArray Zeros(1 << 20, '\0');
    QByteArray Out;
    char Buffer[1 << 16];
    // Feeds the same 1 MiB of zeros again and again; e.g. Size 2.5 MiB gives steps of 1 MiB, 1 MiB
    // and 0.5 MiB, the last with Z_FINISH, while Size 0 gives one empty Z_FINISH step.
    for (std::size_t Done = 0; Done <= Size;) {
        const std::size_t Step = std::min<std::size_t>(Size - Done, std::size_t(Zeros.size()));
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Zeros.data()));
        Z.avail_in = uInt(Step);
        Done += Step;
        const int Flush = Done == Size ? Z_FINISH : Z_NO_FLUSH;
        // deflate is called until it leaves room in the 64 KiB buffer, as a full buffer may mean
        // more output is pending.
        do {
            Z.next_out = reinterpret_cast<Bytef*>(Buffer);
            Z.avail_out = sizeof Buffer;
            deflate(&Z, Flush);
            Out.append(Buffer, qsizetype(sizeof Buffer - Z.avail_out));
        } while (Z.avail_out == 0);
        // Leaves the loop once the finishing step has been drained.
        if (Flush == Z_FINISH) break;
    }
    deflateEnd(&Z);
    return Out;
}

// Update information that never ends, or a program that inflates without end, is cut at its
// own cap, and what was read so far stays small.
TEST_F(LifeUpdate, EndlessAnswersEndAtTheirCapWithTheReason) {
    // No length is announced and 200000 lines of 67 bytes follow, about 13.4 MB, far over the
    // 65536-byte cap the error names.
    Server.Route("/update.inf", [](const THttpRequest&, THttpAnswer& Answer) {
        Answer.Head("200 OK");
        const QByteArray Line = "; padding padding padding padding padding padding padding padding\r\n";
        for (int i = 0; i < 200000; ++i) Answer.Raw(Line);
    });
    // The body inflates to 1 MiB more than ProgramLimit.
    Server.Serve("/bomb", GzipOfZeros(std::size_t(TkbsLifeUpdate::ProgramLimit) + (1 << 20)),
                 {{"Content-Encoding", "gzip"}});
    // Peak memory is taken before both fetches; its growth must stay under 64 * 1024 KiB, that is
    // 64 MiB.
    const long Before = PeakMemoryKiB();
    TkbsLifeUpdate Checker;
    const TCheckResult Result = Check(Checker);
    EXPECT_FALSE(Result.Available);
    ASSERT_EQ(Result.Errors.size(), 1);
    EXPECT_EQ(Result.Errors[0], QStringLiteral("The server's answer is larger than the limit of 65536 bytes"));
    // Preset to true so that only the callback's false can pass the check below.
    bool Success = true;
    const QStringList Errors = Download(Checker, Server.Url("/bomb"), Success);
    EXPECT_FALSE(Success);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], QStringLiteral("The decoded body is larger than %1 bytes").arg(TkbsLifeUpdate::ProgramLimit));
    EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
    EXPECT_LT(PeakMemoryKiB() - Before, 64 * 1024);
}

TEST_F(LifeUpdate, TheInfoFileIsPrivateAndGoesWithTheChecker) {
    Server.Serve("/update.inf", Info("9.0.0.0"));
    QString InfoFile;
    {
        // Two checkers must get different info file paths.
        TkbsLifeUpdate Checker, Other;
        InfoFile = Checker.InfoFile();
        EXPECT_NE(InfoFile, Other.InfoFile());
        Check(Checker);
        EXPECT_TRUE(QFile::exists(InfoFile));
        // The folder holding the info file must give neither group nor others read or write
        // access.
        const QFileInfo Parent(QFileInfo(InfoFile).absolutePath());
        EXPECT_EQ(Parent.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
    }
    // Destroying the checker removed its info file.
    EXPECT_FALSE(QFile::exists(InfoFile));
}

TEST_F(LifeUpdate, DownloadKeepsOnlyAVerifiedProgram) {
    const QByteArray Swapped = "#!/bin/sh\necho evil > ran.txt\n";
    TTestSigner Stranger;
    struct TCase {
        const char* Name;
        QByteArray Served;     // what the server sends as the update program
        QByteArray Signature;  // in the update information; null: a valid one
        bool NoKey;            // a build without a public key
        QString Message;
    };
    // The swapped program fails its digest, another key's signature fails verification, and an
    // empty signature is reported as missing.
    const TCase Cases[] = {
        {"good", UpdateProgram, {}, false, {}},
        {"swapped on the server", Swapped, {}, false, "damaged or replaced"},
        {"signed by another key", UpdateProgram, Stranger.SignBase64(UpdateProgram), false, "signature"},
        {"no signature", UpdateProgram, "", false, "no signature"},
    };
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckRow = [&](const TCase& Case) {
        SetUpdatePublicKey(Case.NoKey ? QByteArray() : Signer.PublicBase64());
        // Removes the state left by a previous row, so the checks below see only this row's
        // result.
        QFile::remove(UpdateStateFile());
        Server.Serve("/update.inf", Info("9.0.0.0", "missing.exe", UpdateProgram, Case.Signature));
        Server.Serve("/tessora-update", Case.Served);
        TkbsLifeUpdate Checker;
        const TCheckResult Found = Check(Checker);
        // The information names the genuine program's digest, so every row is offered; only the
        // download tells the rows apart.
        ASSERT_TRUE(Found.Available);
        bool Success = false;
        const QStringList Errors = Download(Checker, Found.UpdateURL, Success);
        if (Case.Message.isEmpty()) {
            EXPECT_TRUE(Success);
            EXPECT_TRUE(Errors.isEmpty());
            // Success leaves ready 1, installed 0 and the signature from the information in the
            // state file.
            EXPECT_EQ(StateValue("ready"), "1");
            EXPECT_EQ(StateValue("installed"), "0");
            EXPECT_EQ(StateValue("signature"), Signer.SignBase64(UpdateProgram).toStdString());
        } else {
            EXPECT_FALSE(Success);
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors[0].contains(Case.Message)) << Errors[0].toStdString();
            // A failed verification keeps neither the program nor the state.
            EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
            EXPECT_FALSE(QFile::exists(UpdateStateFile()));
        }
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CheckRow(Case);
    }
}

TEST_F(LifeUpdate, AFailedDownloadWritesNoState) {
    Server.Serve("/update.inf", Info("9.0.0.0"));
    TkbsLifeUpdate Checker;
    const TCheckResult Found = Check(Checker);
    bool Success = true;
    // /gone has no route, so the download fails with one error.
    const QStringList Errors = Download(Checker, Server.Url("/gone"), Success);
    EXPECT_FALSE(Success);
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_FALSE(QFile::exists(UpdateStateFile()));
    EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
}

TEST_F(LifeUpdate, StartupStartsAVerifiedDownloadAndEnds) {
    // ready=1 with installed=0 is the state in which start-up runs the program.
    WriteState("1", "0");
    // Returns true when it started the program, and marks it installed.
    EXPECT_TRUE(RunUpdateStartupStep());
    EXPECT_EQ(StateValue("installed"), "1");
    EXPECT_TRUE(ProgramRan());

    // The next start finds it applied and removes both files, after a pause.
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_FALSE(RunUpdateStartupStep());
    // The second start must take at least 450 ms, the pause before the files are removed.
    EXPECT_GE(Clock.elapsed(), 450);
    EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
    EXPECT_FALSE(QFile::exists(UpdateStateFile()));
}

TEST_F(LifeUpdate, StartupNeverStartsAProgramSwappedAfterDownload) {
    WriteState("1", "0");
    // Replaces the program after its state was written, so its digest no longer matches.
    WriteFile(UpdateProgramFile(), "#!/bin/sh\necho evil > ran.txt\n");
    EXPECT_FALSE(RunUpdateStartupStep());
    EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
    EXPECT_FALSE(QFile::exists(UpdateStateFile()));
    // Gives a program started by mistake time to write ran.txt before checking that it did not.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(Folder.filePath("ran.txt")));
}

// The start-up step verifies the statement kept with the pending update again: a state file
// changed after the download, or one for a version that is not newer, starts nothing.
TEST_F(LifeUpdate, StartupNeverStartsAnUpdateItsKeptStatementDoesNotCover) {
    const QByteArray Tampered = Info("9.0.0.0").replace("newversion=9.0.0.0", "newversion=9.9.9.9");
    for (const QByteArray& State : {Tampered, Info("0.0.0.1")}) {
        WriteFile(UpdateProgramFile(), UpdateProgram);
        WriteFile(UpdateStateFile(), State + "ready=1\r\ninstalled=0\r\n");
        QString Refusal;
        // Refusal receives the reason as text.
        EXPECT_FALSE(RunUpdateStartupStep(&Refusal));
        EXPECT_FALSE(Refusal.isEmpty());  // for the window to show
        EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
        EXPECT_FALSE(QFile::exists(UpdateStateFile()));
    }
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(Folder.filePath("ran.txt")));
}

TEST_F(LifeUpdate, StartupLeavesOtherStatesAlone) {
    // A ready value other than 1, or an installed value other than 0, leaves both files in place
    // and starts nothing.
    for (const auto& [Ready, Installed] : {std::pair("0", "0"), std::pair("na", "1"), std::pair("1", "2")}) {
        SCOPED_TRACE(std::string(Ready) + "/" + Installed);
        WriteState(Ready, Installed);
        EXPECT_FALSE(RunUpdateStartupStep());
        EXPECT_TRUE(QFile::exists(UpdateProgramFile()));
        EXPECT_TRUE(QFile::exists(UpdateStateFile()));
    }
    // Only the program remains.
    QFile::remove(UpdateStateFile());  // a program without a state file is not started either
    EXPECT_FALSE(RunUpdateStartupStep());
    EXPECT_FALSE(QFile::exists(Folder.filePath("ran.txt")));
}

TEST_F(LifeUpdate, ExitStartsTheUpdateOnlyAfterARestartRequest) {
    WriteState("1", "0");
    // Without a restart request the exit step does nothing.
    RunUpdateExitStep();
    EXPECT_EQ(StateValue("installed"), "0");

    TkbsLifeUpdate Checker;
    // RequestRestart makes ApplyUpdateOnExit return true.
    Checker.RequestRestart();
    EXPECT_TRUE(ApplyUpdateOnExit());
    QFile::remove(UpdateProgramFile());
    RunUpdateExitStep();  // the program has gone: nothing happens, the state stays
    EXPECT_EQ(StateValue("installed"), "0");

    // Restores both files; now the exit step runs the program and marks it installed.
    WriteState("1", "0");
    RunUpdateExitStep();
    EXPECT_EQ(StateValue("installed"), "1");
    EXPECT_TRUE(ProgramRan());
}

TEST_F(LifeUpdate, ADestroyedCheckerGetsNoEvents) {
    // 100000 bytes in 100 pieces 20 ms apart take about two seconds.
    Server.Route("/tessora-update", [](const THttpRequest&, THttpAnswer& Answer) {
        Answer.Head("200 OK", {{"Content-Length", "100000"}});
        for (int i = 0; i < 100; ++i) {
            Answer.Raw(QByteArray(1000, 'u'));
            Answer.Pause(20);
        }
    });
    int Events = 0;
    auto Checker = std::make_unique<TkbsLifeUpdate>();
    Checker->SetOnProgress([&](TAsyncUrl*, std::uint32_t, std::uint32_t, bool&) { ++Events; });
    Checker->SetOnError([&](TAsyncUrl*, const QString&) { ++Events; });
    Checker->DownloadUpdate(Server.Url("/tessora-update"), [&](TkbsLifeUpdate*, bool) { ++Events; });
    // Waits until the download has reported something, so it is running when the checker is
    // destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events > 0; }, 5000));
    QElapsedTimer Clock;
    Clock.start();
    Checker.reset();
    // Counts the events up to destruction; none may arrive in the 100 ms after it.
    const int Seen = Events;
    QTest::qWait(100);
    EXPECT_EQ(Events, Seen);
    EXPECT_LT(Clock.elapsed(), 1500);  // the download was cut short, not waited for
    // The cut download keeps no program file.
    EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
}

}  // namespace
