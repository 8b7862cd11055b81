#pragma once
// TkbsLifeUpdate: the update check (fetch the update information, compare versions), the
// download of the update program, and the start-up and exit steps that start a verified,
// pending update program.
#include "online/UpdateStatement.h"
#include "online/kbsAsyncURL.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTemporaryDir;
class TkbsLifeUpdate;

// An offer of the update information (or of the state file) with the program's signature and
// the statement's.
struct TSignedOffer {
    TUpdateOffer Offer;
    std::string ProgramSignature;
    std::string StatementSignature;
};

using TUpdateCheckEvent = std::function<void(TkbsLifeUpdate* Sender, bool UpdateAvailable, const QString& UpdateURL)>;
using TUpdateDownloadEvent = std::function<void(TkbsLifeUpdate* Sender, bool Success)>;

class TkbsLifeUpdate : public QObject {
    Q_OBJECT
public:
    // The update information is a few lines; the update program is a build setting (256 MiB
    // unless the vendor sets another), downloaded at 16 KB per second or faster on average.
    static constexpr std::uint64_t InfoLimit = 64u << 10;
    static constexpr std::uint64_t ProgramLimit = TESSORA_UPDATE_MAX_BYTES;
    static constexpr std::uint64_t ProgramMinRate = 16u << 10;

    explicit TkbsLifeUpdate(QObject* Parent = nullptr);
    // Stops running fetches without calling any handler, and deletes the info file.
    ~TkbsLifeUpdate() override;

    // Take effect for every fetcher created afterwards.
    void SetOnProgress(TUrlProgressEvent Handler) { FOnProgress = std::move(Handler); }
    void SetOnError(TUrlErrorEvent Handler) { FOnError = std::move(Handler); }
    void SetProxy(const TProxyData& Value) { FProxy = Value; }
    const TProxyData& Proxy() const { return FProxy; }

    // Fetches the update information at URL; Handler runs later on this thread.
    void CheckForUpdate(const QString& URL, TUpdateCheckEvent Handler);
    // Fetches the update program at URL into UpdateProgramFile() and keeps it only when it
    // matches the digest and signature of the last check; Handler runs later.
    void DownloadUpdate(const QString& URL, TUpdateDownloadEvent Handler);
    // Marks the update to be started at exit and closes the program's windows.
    void RequestRestart();

    // The private local copy of the update information.
    const QString& InfoFile() const { return FInfoFile; }

private:
    std::unique_ptr<TAsyncUrl> NewFetcher(const QString& URL, const QString& ContentFile);
    void CheckDone(bool Success);
    void DownloadDone(bool Success);
    void ReportError(TAsyncUrl* Sender, const QString& Text);

    TUpdateCheckEvent FOnCheckDone;
    TProxyData FProxy;
    TUrlProgressEvent FOnProgress;
    TUrlErrorEvent FOnError;
    std::unique_ptr<TAsyncUrl> FDownloadFetcher;
    std::unique_ptr<TAsyncUrl> FCheckFetcher;
    std::unique_ptr<QTemporaryDir> FInfoFolder;  // private to this user, removed with the checker
    QString FInfoFile;
    TUpdateDownloadEvent FOnDownloadDone;
    // The verified offer of the last check: what the update program must be.
    TSignedOffer FOffer;
};

// The address of the update information on the update server (a build setting).
QString UpdateInfoURL();

// Four version parts: major, minor, release, build.
using TVersion = std::array<std::uint16_t, 4>;
// True when Offered ("2.1.0.15") is newer than Local. Offered must have exactly four parts
// (a trailing "." is allowed); a part that is not a number counts as 65535.
bool IsNewerVersion(const std::string& Offered, const TVersion& Local);
// Empty when Signed is a well-formed statement of the vendor (the update public key) offering
// Tessora, dated no earlier than LastAccepted (the date of the last offer accepted; empty:
// none); otherwise the reason, fit to show.
QString OfferRefusal(const TSignedOffer& Signed, const std::string& LastAccepted);
// Whether the offered version is newer than the running program (an offer that is not is
// simply no update).
bool OffersNewerThanThisProgram(const TUpdateOffer& Offer);

// Files of a pending update, in the writable app folder unless a folder was set.
QString UpdateProgramFile();
QString UpdateStateFile();
// Points the update files at Folder (for a program without a writable app folder of its
// own, and for tests); an empty Folder goes back to the writable app folder.
void SetUpdateFolder(const QString& Folder);
// The base64 Ed25519 public key that update programs must be signed with; the build
// setting unless replaced here (tests sign with a key of their own).
QByteArray UpdatePublicKey();
void SetUpdatePublicKey(const QByteArray& Base64Key);

bool ApplyUpdateOnExit();

// First work of the program, before any window: finishes an applied update, or starts a
// downloaded one. True when an update program was started and the program must end now;
// a pending update that fails its checks is discarded and *Refusal (when given) says why,
// for the window to show.
bool RunUpdateStartupStep(QString* Refusal = nullptr);
// Last work of the program: starts the downloaded update after RequestRestart. Returns why
// it did not, when the pending update failed its checks (empty otherwise), for a message.
QString RunUpdateExitStep();
