#pragma once
// A password store in memory that can play a missing keyring, or one that does not answer
// until the test lets it (the page calls it from a thread of its own).
#include "online/ProxySettings.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct TFakePasswordStore : TPasswordStore {
    std::atomic<bool> Available{true};
    QString Stored;
    std::atomic<int> Reads{0};

    TFakePasswordStore() = default;
    TFakePasswordStore(const TFakePasswordStore&) = delete;
    TFakePasswordStore& operator=(const TFakePasswordStore&) = delete;

    // Calls wait from now on until Answer().
    void Hang() {
        std::lock_guard<std::mutex> Guard(FLock);
        FHanging = true;
    }
    void Answer() {
        std::lock_guard<std::mutex> Guard(FLock);
        FHanging = false;
        FAnswered.notify_all();
    }

    bool Read(QString& Password, QString& Error) override {
        ++Reads;
        Wait();
        if (!Available) return Fail(Error);
        std::lock_guard<std::mutex> Guard(FLock);
        Password = Stored;
        return true;
    }
    bool Write(const QString& Password, QString& Error) override {
        Wait();
        if (!Available) return Fail(Error);
        std::lock_guard<std::mutex> Guard(FLock);
        Stored = Password;
        return true;
    }
    bool Remove(QString& Error) override {
        Wait();
        if (!Available) return Fail(Error);
        std::lock_guard<std::mutex> Guard(FLock);
        Stored.clear();
        return true;
    }

private:
    void Wait() {
        std::unique_lock<std::mutex> Hold(FLock);
        FAnswered.wait(Hold, [this] { return !FHanging; });
    }
    std::mutex FLock;
    std::condition_variable FAnswered;
    bool FHanging = false;

    static bool Fail(QString& Error) {
        Error = QStringLiteral("no keyring service");
        return false;
    }
};
