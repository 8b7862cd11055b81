#pragma once
// The proxy settings of the update traffic: stored in QSettings ("Kestrelbay", "Freshvane"),
// group "ProxySettings", with the password kept out of the settings in a password store
// (the desktop keyring).
#include "online/kbsAsyncURL.h"

#include <QString>

#include <memory>

class QSettings;

// Where the proxy password lives. Each call reports false with a reason when the store
// cannot be used (no keyring, access denied, ...).
class TPasswordStore {
public:
    virtual ~TPasswordStore() = default;
    // Password is empty when none is stored.
    virtual bool Read(QString& Password, QString& Error) = 0;
    virtual bool Write(const QString& Password, QString& Error) = 0;
    // Removing a password that is not there succeeds.
    virtual bool Remove(QString& Error) = 0;
};

// The desktop keyring (Secret Service on Linux, the credential store on Windows).
std::unique_ptr<TPasswordStore> NewKeychainPasswordStore();

// "Enabled" as stored: TRUE/YES/Y, FALSE/NO/N (any case), else a number, non-zero is true.
bool ReadEnabledText(const QString& Text);

// The outcome of loading or saving: the settings, and why the password is not in the
// keyring when it could not be read from or written to it (empty when all went well).
struct TProxyStorage {
    TProxyData Proxy;
    QString PasswordProblem;
    // Loading only: a password an older version kept in the clear was taken out of the
    // settings, and the keyring could not take it (PasswordProblem says why): it is used for
    // this run only.
    bool PlainPasswordDropped = false;
    bool SettingsWritten = true;  // false when the settings file could not be written
};

// Missing values give a direct connection with port 8080. A plain-text password found in
// the settings (written by an older version) is used, moved into the store and removed from
// the settings; when the store cannot take it, it is removed all the same and used for this
// run only. The store is otherwise only asked when a server or user name is stored, so that
// a program without proxy settings never wakes the keyring.
TProxyStorage LoadProxySettings(QSettings& Settings, TPasswordStore& Store);
// The stored settings without the password, from the settings alone (no keyring call).
TProxyData ReadProxyFields(QSettings& Settings);
// Writes Proxy: the settings first, then the password to Store only (a plain-text one left
// in the settings is deleted in any case). When Store fails, PasswordProblem says why.
TProxyStorage SaveProxySettings(QSettings& Settings, TPasswordStore& Store, const TProxyData& Proxy);
