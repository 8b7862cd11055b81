/*
 * Checks for, downloads and starts updates of the program. TkbsLifeUpdate fetches the update
 * information into a private temporary folder, accepts it only when OfferRefusal finds it signed,
 * for Tessora and not a replay, and keeps the accepted offer in FOffer. DownloadUpdate then writes
 * the program to UpdateProgramFile() and keeps it only if ProgramRefusal matches it against
 * FOffer. After that it records the offer in the state file and the offer's date in the
 * accepted-date file. At the next start (RunUpdateStartupStep), or at exit after RequestRestart
 * (RunUpdateExitStep), StartVerifiedUpdateProgram checks the program again against the stored
 * offer before starting it.
 */
#include "online/kbsLifeUpdate.h"

#include "online/UpdateSignature.h"
#include "online/UpdateStatement.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/TextUtils.h"
#include "util/VersionInfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <charconv>
#include <cstdio>

#ifndef TESSORA_UPDATE_HOST
// Build setting; UpdateInfoURL adds a scheme when this names none.
#define TESSORA_UPDATE_HOST "https://updates.tessora.example"
#endif
#ifndef TESSORA_UPDATE_PROGRAM
#define TESSORA_UPDATE_PROGRAM "tessora-update"
#endif
#ifndef TESSORA_UPDATE_PUBLIC_KEY
// The build supplies this key; OfferRefusal refuses every offer unless it decodes to 32 bytes.
#define TESSORA_UPDATE_PUBLIC_KEY ""
#endif

namespace {

// The one section used in the update information, the state file and the accepted-date file alike.
const char* const StateSection = "update";

// Set by SetUpdateFolder and read through UpdateFolderPath, so every update file moves together.
QString UpdateFolder;  // empty: the writable app folder
QByteArray PublicKey = QByteArrayLiteral(TESSORA_UPDATE_PUBLIC_KEY);
// Set by RequestRestart; RunUpdateExitStep starts nothing while it is false.
bool ApplyOnExit = false;

std::string Local8(const QString& Text) { return Text.toStdString(); }

QString UpdateFolderPath();

// Missing parts stay 0 and parts past the fourth are ignored, e.g. "3.2" gives {3, 2, 0, 0}; a
// part that does not start with digits reads as 0 because from_chars leaves Value unchanged on
// failure.
TVersion ParseVersionText(const std::string& Text) {
    TVersion Version{0, 0, 0, 0};
    std::vector<std::string> Parts;
    SplitAtChar(Text, '.', Parts);
    for (std::size_t i = 0; i < Parts.size() && i < 4; ++i) {
        unsigned Value = 0;
        std::from_chars(Parts[i].data(), Parts[i].data() + Parts[i].size(), Value);
        Version[i] = std::uint16_t(Value);
    }
    return Version;
}

// The version of the local file the update information names. The program's own file
// has no version resource on this platform, so its version is the build's.
TVersion LocalVersion(const QString& FileName) {
    // Canonical paths are compared so that a link or a relative form naming the running program
    // still counts as the program itself.
    const QString Own = QString::fromStdString(GetExecutablePath());
    if (!Own.isEmpty() && QFileInfo(FileName).canonicalFilePath() == QFileInfo(Own).canonicalFilePath())
        return ParseVersionText(GetAppVersion());
    TVersion Version{0, 0, 0, 0};
    // Any other file takes its version from the file's own version information.
    GetFileVersionText(Local8(FileName), Version[0], Version[1], Version[2], Version[3]);
    return Version;
}

// A part as the platform's string-to-integer conversion reads it: optional sign and
// decimal digits within 32 bits, else -1.
std::int32_t PartValue(const std::string& Part) {
    std::int32_t Value = 0;
    const char* First = Part.data();
    const char* Last = First + Part.size();
    // Examples: "+7" gives 7, "-3" gives -3 (from_chars takes the minus itself), and "7a" or ""
    // give -1.
    if (First != Last && *First == '+') ++First;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    if (First == Last || Error != std::errc() || End != Last) return -1;
    return Value;
}

void Warn(const QString& Text) { std::fprintf(stderr, "Tessora update: %s\n", Text.toLocal8Bit().constData()); }

// Deletes the update program and the state file, so that nothing is started later.
void DiscardPendingUpdate() {
    // The program goes first; the state file alone is never read as pending, because
    // RunUpdateStartupStep needs both.
    QFile::remove(UpdateProgramFile());
    QFile::remove(UpdateStateFile());
}

// The date of the last offer accepted, kept apart from the state file, which goes with its
// update: an older offer is a replay.
QString AcceptedDateFile() { return QDir(UpdateFolderPath()).filePath(QStringLiteral("wupdate.date")); }

// Empty when no offer was ever accepted; OfferRefusal then never finds an offer too old.
std::string LastAcceptedDate() { return TIniFile(Local8(AcceptedDateFile())).ReadString(StateSection, "accepted", ""); }

// Reads an offer and its two signatures from Section of File (the update information or the
// state file).
TSignedOffer ReadSignedOffer(const TIniFile& File) {
    TSignedOffer Signed;
    TUpdateOffer& O = Signed.Offer;
    O.Product = File.ReadString(StateSection, "product", "");
    O.Version = File.ReadString(StateSection, "newversion", "");
    O.LocalVersion = File.ReadString(StateSection, "localversion", "");
    O.Url = File.ReadString(StateSection, "updateurl", "");
    O.Sha256 = File.ReadString(StateSection, "sha256", "");
    const std::string Size = File.ReadString(StateSection, "size", "");
    // Size text that is not a plain decimal count, such as "12k", becomes 0, so the size check in
    // ProgramRefusal then fails for any non-empty program.
    const auto [End, Error] = std::from_chars(Size.data(), Size.data() + Size.size(), O.Size);
    if (Error != std::errc() || End != Size.data() + Size.size()) O.Size = 0;
    O.Date = File.ReadString(StateSection, "date", "");
    Signed.ProgramSignature = File.ReadString(StateSection, "signature", "");
    Signed.StatementSignature = File.ReadString(StateSection, "statementsignature", "");
    return Signed;
}

// Writes the same keys ReadSignedOffer reads, so StartVerifiedUpdateProgram can recheck exactly
// the offer that was accepted.
void WriteSignedOffer(TIniFile& File, const TSignedOffer& Signed) {
    const TUpdateOffer& O = Signed.Offer;
    File.WriteString(StateSection, "product", O.Product);
    File.WriteString(StateSection, "newversion", O.Version);
    File.WriteString(StateSection, "localversion", O.LocalVersion);
    File.WriteString(StateSection, "updateurl", O.Url);
    File.WriteString(StateSection, "sha256", O.Sha256);
    File.WriteString(StateSection, "size", std::to_string(O.Size));
    File.WriteString(StateSection, "date", O.Date);
    File.WriteString(StateSection, "signature", Signed.ProgramSignature);
    File.WriteString(StateSection, "statementsignature", Signed.StatementSignature);
}

// The program on disk is the one the statement describes and the vendor signed.
QString ProgramRefusal(const QString& Program, const TSignedOffer& Signed) {
    // The size is checked first, before the file's digest and signature are verified.
    if (std::uint64_t(QFileInfo(Program).size()) != Signed.Offer.Size)
        return QStringLiteral("The update program's size does not match the update information; it was damaged or "
                              "replaced");
    return VerifyUpdateProgram(Program, QByteArray::fromStdString(Signed.Offer.Sha256),
                               QByteArray::fromStdString(Signed.ProgramSignature), UpdatePublicKey());
}

// Checks the pending update program against the statement kept in the state file, marks
// it started and starts it. Empty on success, else the reason (the update is discarded).
QString StartVerifiedUpdateProgram() {
    const QString Program = UpdateProgramFile();
    TIniFile State(Local8(UpdateStateFile()));
    const TSignedOffer Signed = ReadSignedOffer(State);
    // The replay check is skipped ({}), because the accepted date was written from this very offer
    // and the check could only pass.
    QString Problem = OfferRefusal(Signed, {});
    if (Problem.isEmpty() && !OffersNewerThanThisProgram(Signed.Offer))
        Problem = QStringLiteral("The pending update (version %1) is not newer than this program; it is discarded")
                      .arg(QString::fromStdString(Signed.Offer.Version));
    if (Problem.isEmpty()) Problem = ProgramRefusal(Program, Signed);
    if (!Problem.isEmpty()) {
        DiscardPendingUpdate();
        return Problem;
    }
    // Saved before the start, so that a later start-up finds "installed" set to 1 and discards the
    // program instead of starting it again.
    State.WriteString(StateSection, "installed", "1");
    if (!State.Save()) return QStringLiteral("Cannot write %1").arg(UpdateStateFile());
    // A downloaded file may lack the execute permission.
    QFile::setPermissions(Program, QFile::permissions(Program) | QFile::ExeOwner | QFile::ReadOwner);
    // Started directly, never through a shell, in its own folder.
    if (!QProcess::startDetached(Program, {}, QFileInfo(Program).absolutePath()))
        return QStringLiteral("Cannot start the update program %1").arg(Program);
    return {};
}

QString UpdateFolderPath() {
    return UpdateFolder.isEmpty() ? QString::fromStdString(GetWritableAppFolder()) : UpdateFolder;
}

}  // namespace

QString UpdateInfoURL() {
    // The build setting may name its scheme; a bare host is reached over HTTPS.
    QString Host = QStringLiteral(TESSORA_UPDATE_HOST);
    if (!Host.contains(QLatin1String("://"))) Host.prepend(QLatin1String("https://"));
    return Host + QStringLiteral("/products/tessora/update/update.inf");
}

bool IsNewerVersion(const std::string& Offered, const TVersion& Local) {
    std::vector<std::string> Parts;
    SplitAtChar(Offered, '.', Parts);
    // Fewer or more than four parts never count as newer.
    if (Parts.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint16_t Part = std::uint16_t(PartValue(Parts[i]));
        // The first part that differs decides; if all four are equal, the result is false.
        if (Part != Local[i]) return Part > Local[i];
    }
    return false;
}

QString OfferRefusal(const TSignedOffer& Signed, const std::string& LastAccepted) {
    const TUpdateOffer& O = Signed.Offer;
    const std::string Key = UpdatePublicKey().trimmed().toStdString();
    // The key is checked first, so that without one no offer gets further, whatever it says.
    if (Base64Decode(Key).size() != 32)
        return QStringLiteral("This build has no key to verify updates, so no update can be installed");
    if (const std::string Problem = OfferProblem(O); !Problem.empty())
        return QStringLiteral("The update information is not valid: %1").arg(QString::fromStdString(Problem));
    // The statement signature is checked only after OfferProblem accepts the offer's form, and
    // before the product and the date are trusted.
    if (!VerifyEd25519(Key, StatementText(O), Signed.StatementSignature))
        return QStringLiteral("The update information is not signed by the vendor; it is ignored");
    if (O.Product != "Tessora")
        return QStringLiteral("The update is for another product (%1); it is ignored")
            .arg(QString::fromStdString(O.Product));
    // Dates are compared as strings, so they must sort as text; an equal date is accepted.
    if (O.Date < LastAccepted)
        return QStringLiteral("The update information is older than the last one accepted (%1); it is ignored")
            .arg(QString::fromStdString(LastAccepted));
    return {};
}

bool OffersNewerThanThisProgram(const TUpdateOffer& Offer) {
    return IsNewerVersion(Offer.Version, ParseVersionText(GetAppVersion()));
}

QString UpdateProgramFile() { return QDir(UpdateFolderPath()).filePath(QStringLiteral(TESSORA_UPDATE_PROGRAM)); }
// Holds "ready", "installed" and the accepted offer with its signatures.
QString UpdateStateFile() { return QDir(UpdateFolderPath()).filePath(QStringLiteral("wupdate.nfo")); }

void SetUpdateFolder(const QString& Folder) { UpdateFolder = Folder; }
QByteArray UpdatePublicKey() { return PublicKey; }
void SetUpdatePublicKey(const QByteArray& Base64Key) { PublicKey = Base64Key; }
bool ApplyUpdateOnExit() { return ApplyOnExit; }

// Acts only when both files exist and "ready" is 1. An "installed" of 1 means the program was
// started before, so the files are removed. An "installed" of 0 means the program is verified now
// and started. Any other value, including a missing key ("na"), leaves the files as they are.
bool RunUpdateStartupStep(QString* Refusal) {
    if (!QFile::exists(UpdateProgramFile()) || !QFile::exists(UpdateStateFile())) return false;
    const TIniFile State(Local8(UpdateStateFile()));
    const std::string Ready = State.ReadString(StateSection, "ready", "na");
    const std::string Installed = State.ReadString(StateSection, "installed", "na");
    if (Ready != "1") return false;
    if (Installed == "1") {
        // The update program may still be running from the last start.
        QThread::msleep(500);
        DiscardPendingUpdate();
        return false;
    }
    if (Installed != "0") return false;
    const QString Problem = StartVerifiedUpdateProgram();
    if (Problem.isEmpty()) return true;
    Warn(Problem);
    if (Refusal) *Refusal = Problem;
    return false;
}

QString RunUpdateExitStep() {
    // Acts only after RequestRestart and only while a program file exists.
    if (!ApplyOnExit || !QFile::exists(UpdateProgramFile())) return {};
    const QString Problem = StartVerifiedUpdateProgram();
    if (!Problem.isEmpty()) Warn(Problem);
    return Problem;
}

// If the temporary folder cannot be made, FInfoFile stays empty and CheckDone then reports no
// update.
TkbsLifeUpdate::TkbsLifeUpdate(QObject* Parent)
    : QObject(Parent), FInfoFolder(std::make_unique<QTemporaryDir>(QDir::temp().filePath("tessora-XXXXXX"))) {
    // A private folder (mode 0700, unpredictable name): another user can neither guess nor
    // replace the local copy of the update information.
    FInfoFile = FInfoFolder->isValid() ? FInfoFolder->filePath(QStringLiteral("update.inf")) : QString();
}

TkbsLifeUpdate::~TkbsLifeUpdate() {
    StopFetcher(FCheckFetcher);
    StopFetcher(FDownloadFetcher);
}

std::unique_ptr<TAsyncUrl> TkbsLifeUpdate::NewFetcher(const QString& URL, const QString& ContentFile) {
    // The proxy and handlers are copied here, so a fetcher keeps the settings it was created with.
    auto Fetcher = std::make_unique<TAsyncUrl>(true);
    Fetcher->SetProxy(FProxy);
    Fetcher->SetOnProgress(FOnProgress);
    // Errors reach FOnError through ReportError, together with the fetcher that raised them.
    Fetcher->SetOnError([this](TAsyncUrl* Sender, const QString& Text) { ReportError(Sender, Text); });
    Fetcher->SetURL(URL);
    Fetcher->SetContentDestination(cdFile);
    Fetcher->SetContentFile(ContentFile);
    return Fetcher;
}

void TkbsLifeUpdate::ReportError(TAsyncUrl* Sender, const QString& Text) {
    if (FOnError) FOnError(Sender, Text);
}

void TkbsLifeUpdate::CheckForUpdate(const QString& URL, TUpdateCheckEvent Handler) {
    FOnCheckDone = std::move(Handler);
    // The old fetch is stopped and the old copy removed, so that a check whose fetch writes
    // nothing cannot read stale information.
    StopFetcher(FCheckFetcher);
    QFile::remove(FInfoFile);
    FCheckFetcher = NewFetcher(URL, FInfoFile);
    FCheckFetcher->SetBodyLimits(InfoLimit, InfoLimit);
    FCheckFetcher->SetOnComplete([this](TAsyncUrl*, bool Success) { CheckDone(Success); });
    FCheckFetcher->Resume();
}

void TkbsLifeUpdate::CheckDone(bool Success) {
    bool UpdateAvailable = false;
    QString UpdateURL;
    // Cleared first, so that a failed or refused check leaves DownloadDone no offer to accept.
    FOffer = {};
    if (Success && !FInfoFile.isEmpty() && QFile::exists(FInfoFile)) {
        // Nothing of the information is used before its statement is verified.
        const TSignedOffer Signed = ReadSignedOffer(TIniFile(Local8(FInfoFile)));
        const QString Refusal = OfferRefusal(Signed, LastAcceptedDate());
        if (!Refusal.isEmpty()) {
            ReportError(FCheckFetcher.get(), Refusal);
        } else {
            FOffer = Signed;
            UpdateURL = QString::fromStdString(Signed.Offer.Url);
            const std::string& LocalName = Signed.Offer.LocalVersion;
            // LocalName is appended to the app folder; if no name is given or no such file exists,
            // the running program's file is used.
            QString LocalFile = QString::fromStdString(GetAppFolder() + LocalName);
            if (LocalName.empty() || !QFileInfo(LocalFile).isFile())
                LocalFile = QString::fromStdString(GetExecutablePath());
            // Never older than the running program: no downgrade, whatever file is named.
            UpdateAvailable = OffersNewerThanThisProgram(Signed.Offer) &&
                              IsNewerVersion(Signed.Offer.Version, LocalVersion(LocalFile));
        }
    }
    if (FOnCheckDone) FOnCheckDone(this, UpdateAvailable, UpdateURL);
}

void TkbsLifeUpdate::DownloadUpdate(const QString& URL, TUpdateDownloadEvent Handler) {
    FOnDownloadDone = std::move(Handler);
    StopFetcher(FDownloadFetcher);
    // Written straight to the pending program's path; DownloadDone removes the file if it fails
    // any check.
    FDownloadFetcher = NewFetcher(URL, UpdateProgramFile());
    FDownloadFetcher->SetBodyLimits(ProgramLimit, ProgramLimit);
    // Also ends downloads that are too slow, at the rate ProgramMinRate sets.
    FDownloadFetcher->SetTimeLimit(TAsyncUrl::DefaultTotalTimeoutMs, ProgramMinRate);
    FDownloadFetcher->SetOnComplete([this](TAsyncUrl*, bool Success) { DownloadDone(Success); });
    FDownloadFetcher->Resume();
}

void TkbsLifeUpdate::DownloadDone(bool FetchSucceeded) {
    const QString Program = UpdateProgramFile();
    bool Success = FetchSucceeded && QFile::exists(Program);
    if (Success) {
        // Only a program that is what the vendor signed may stay and ever be started.
        QString Problem = FOffer.StatementSignature.empty()
                              ? QStringLiteral("No verified update information names this update program")
                              : ProgramRefusal(Program, FOffer);
        if (Problem.isEmpty()) {
            TIniFile State(Local8(UpdateStateFile()));
            // "ready" is 1 and "installed" is 0, the one combination for which
            // RunUpdateStartupStep starts the program.
            State.WriteString(StateSection, "ready", "1");
            State.WriteString(StateSection, "installed", "0");
            WriteSignedOffer(State, FOffer);
            if (!State.Save()) Problem = QStringLiteral("Cannot write %1").arg(UpdateStateFile());
            // The accepted date is recorded so that this offer or an older one is later refused as
            // a replay; if either file cannot be saved, the whole update is discarded.
            TIniFile Accepted(Local8(AcceptedDateFile()));
            Accepted.WriteString(StateSection, "accepted", FOffer.Offer.Date);
            if (Problem.isEmpty() && !Accepted.Save())
                Problem = QStringLiteral("Cannot write %1").arg(AcceptedDateFile());
        }
        if (!Problem.isEmpty()) {
            DiscardPendingUpdate();
            ReportError(FDownloadFetcher.get(), Problem);
            Success = false;
        }
    }
    if (FOnDownloadDone) FOnDownloadDone(this, Success);
}

void TkbsLifeUpdate::RequestRestart() {
    // Set before the windows close, so that the exit step, which runs after them, sees it.
    ApplyOnExit = true;
    // As if the user closed the main window; the exit step then starts the update.
    QMetaObject::invokeMethod(qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);
}
