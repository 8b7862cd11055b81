#pragma once
// A password store in memory that can play a missing keyring.
#include "online/ProxySettings.h"

struct TFakePasswordStore : TPasswordStore {
    bool Available = true;
    QString Stored;
    int Reads = 0;

    bool Read(QString& Password, QString& Error) override {
        ++Reads;
        if (!Available) return Fail(Error);
        Password = Stored;
        return true;
    }
    bool Write(const QString& Password, QString& Error) override {
        if (!Available) return Fail(Error);
        Stored = Password;
        return true;
    }
    bool Remove(QString& Error) override {
        if (!Available) return Fail(Error);
        Stored.clear();
        return true;
    }

private:
    static bool Fail(QString& Error) {
        Error = QStringLiteral("no keyring service");
        return false;
    }
};
