/*
 * Keeps the proxy fields in a QSettings group and the password in the system keyring through
 * QtKeychain. ReadProxyFields reads the plain fields. LoadProxySettings adds the password: it
 * moves any clear-text password found in the settings into the store and deletes it from the file,
 * otherwise it reads the store. SaveProxySettings writes the fields, removes the clear-text key,
 * then writes or removes the stored password. TKeychainPasswordStore turns each asynchronous
 * keychain job into a blocking call with a local event loop and a timeout; Load and Save accept
 * any TPasswordStore.
 */
#include "online/ProxySettings.h"

#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString Group = QStringLiteral("ProxySettings");
const QString ServerKey = QStringLiteral("Server");
const QString UserNameKey = QStringLiteral("UserName");
const QString PasswordKey = QStringLiteral("Password");
const QString PortKey = QStringLiteral("Port");
const QString EnabledKey = QStringLiteral("Enabled");
// Used when the port is missing or does not convert to a number.
constexpr std::int32_t DefaultPort = 8080;

class TKeychainPasswordStore : public TPasswordStore {
public:
    // On failure Run has already handled the job, so this method deletes it only on success, after
    // reading the text.
    bool Read(QString& Password, QString& Error) override {
        auto* Job = new QKeychain::ReadPasswordJob(Service);
        if (!Run(Job, Error)) return false;
        Password = Job->textData();
        delete Job;
        return true;
    }
    bool Write(const QString& Password, QString& Error) override {
        auto* Job = new QKeychain::WritePasswordJob(Service);
        Job->setTextData(Password);
        if (!Run(Job, Error)) return false;
        delete Job;
        return true;
    }
    bool Remove(QString& Error) override {
        auto* Job = new QKeychain::DeletePasswordJob(Service);
        if (!Run(Job, Error)) return false;
        delete Job;
        return true;
    }

private:
    // A locked keyring may ask the user to unlock it, so the wait is long, but bounded.
    static constexpr int TimeoutMs = 60000;
    inline static const QString Service = QStringLiteral("Kestrelbay Freshvane");

    // Runs Job to its end; false (Job deleted) when it failed. A missing entry is no failure.
    static bool Run(QKeychain::Job* Job, QString& Error) {
        // Auto-delete is off so the job survives its finished signal until its result has been
        // read.
        Job->setAutoDelete(false);
        // No fallback to storing the password unprotected is allowed.
        Job->setInsecureFallback(false);
        // All three jobs use this one key, so a read, write or removal always targets the same
        // entry.
        Job->setKey(QStringLiteral("ProxySettings/Password"));
        QEventLoop Loop;
        QTimer Timeout;
        Timeout.setSingleShot(true);
        bool Finished = false;
        QObject::connect(Job, &QKeychain::Job::finished, &Loop, [&] {
            Finished = true;
            Loop.quit();
        });
        QObject::connect(&Timeout, &QTimer::timeout, &Loop, &QEventLoop::quit);
        Timeout.start(TimeoutMs);
        Job->start();
        // Finished may already be true if the job ended inside start(). Skipping exec then avoids
        // waiting for a signal that has already come, which would last until the timeout. User
        // input is excluded while waiting.
        if (!Finished) Loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!Finished) {
            // The keyring still works on it; the job deletes itself when it ends.
            Job->setAutoDelete(true);
            Error = QStringLiteral("the keyring did not answer");
            return false;
        }
        // A missing entry counts as success, so Remove on an empty keyring and Read with nothing
        // stored both return true.
        if (Job->error() == QKeychain::NoError || Job->error() == QKeychain::EntryNotFound) return true;
        Error = Job->errorString();
        delete Job;
        return false;
    }
};

}  // namespace

std::unique_ptr<TPasswordStore> NewKeychainPasswordStore() { return std::make_unique<TKeychainPasswordStore>(); }

// Trimmed and case-insensitive. Any other text counts as true only if it is a nonzero integer: "
// yes " and "2" are true, while "on" and "" are false.
bool ReadEnabledText(const QString& Text) {
    const QString Value = Text.trimmed().toUpper();
    if (Value == QLatin1String("TRUE") || Value == QLatin1String("YES") || Value == QLatin1String("Y")) return true;
    if (Value == QLatin1String("FALSE") || Value == QLatin1String("NO") || Value == QLatin1String("N")) return false;
    bool Ok = false;
    const qlonglong Number = Value.toLongLong(&Ok);
    return Ok && Number != 0;
}

TProxyData ReadProxyFields(QSettings& Settings) {
    TProxyData Proxy;
    Settings.beginGroup(Group);
    Proxy.Server = Settings.value(ServerKey).toString();
    Proxy.UserName = Settings.value(UserNameKey).toString();
    bool PortOk = false;
    // A value that does not convert falls back to 8080; for example, "abc" gives 8080. A stored 0
    // that converts is kept.
    const int Port = Settings.value(PortKey, DefaultPort).toInt(&PortOk);
    Proxy.Port = PortOk ? Port : DefaultPort;
    Proxy.Enabled = ReadEnabledText(Settings.value(EnabledKey).toString());
    Settings.endGroup();
    return Proxy;
}

TProxyStorage LoadProxySettings(QSettings& Settings, TPasswordStore& Store) {
    TProxyStorage Result;
    TProxyData& Proxy = Result.Proxy;
    Proxy = ReadProxyFields(Settings);
    Settings.beginGroup(Group);
    // Only text is a password in the clear; bytes would be another platform's protected
    // form, which cannot be read here.
    const QVariant Plain = Settings.value(PasswordKey);
    const bool HasPlain = Plain.typeId() == QMetaType::QString;

    if (HasPlain) {
        // A password never stays in the clear: into the keyring, or used for this run only.
        Proxy.Password = Plain.toString();
        QString Error;
        // If the keyring write fails, the password is still used for this run and the problem is
        // reported to the caller.
        if (!Store.Write(Proxy.Password, Error)) {
            Result.PasswordProblem = Error;
            Result.PlainPasswordDropped = true;
        }
        // The clear-text key is removed whether or not the keyring accepted the password.
        Settings.remove(PasswordKey);
        Settings.sync();
    }
    Settings.endGroup();

    // The keyring is read only when no clear-text password was found and a server or user name is
    // set. Empty settings therefore never touch the keyring, and the password stays empty.
    if (!HasPlain && (!Proxy.Server.isEmpty() || !Proxy.UserName.isEmpty())) {
        QString Error;
        if (!Store.Read(Proxy.Password, Error)) Result.PasswordProblem = Error;
    }
    return Result;
}

TProxyStorage SaveProxySettings(QSettings& Settings, TPasswordStore& Store, const TProxyData& Proxy) {
    TProxyStorage Result;
    Result.Proxy = Proxy;
    // The settings do not wait for the keyring, and never keep a password in the clear.
    Settings.beginGroup(Group);
    Settings.setValue(ServerKey, Proxy.Server);
    Settings.setValue(UserNameKey, Proxy.UserName);
    Settings.setValue(PortKey, Proxy.Port);
    // Stored as TRUE or FALSE text, which ReadEnabledText reads back.
    Settings.setValue(EnabledKey, Proxy.Enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    Settings.remove(PasswordKey);
    Settings.endGroup();
    Settings.sync();
    // The settings status is taken after sync. The keyring step below runs whatever that status
    // is.
    Result.SettingsWritten = Settings.status() == QSettings::NoError;
    QString Error;
    // An empty password removes the keyring entry, and any other value overwrites it. A failure
    // appears only in PasswordProblem.
    const bool Stored = Proxy.Password.isEmpty() ? Store.Remove(Error) : Store.Write(Proxy.Password, Error);
    if (!Stored) Result.PasswordProblem = Error;
    return Result;
}
