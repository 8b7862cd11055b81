#pragma once
// Test helpers that show a file was never opened.
//
// TFileAccessSpy records the paths handed to open() and openat() by any code of the test
// program (Qt's included) while it lives: the test program itself defines those functions
// and passes each call on to the C library.
//
// TFifoWatch makes a fifo and watches from a thread of its own whether anything opens it
// for reading: it tries the write end with O_WRONLY|O_NONBLOCK, which fails with ENXIO
// while no reader has it open. When a reader appears it is let go after RescueMs (it reads
// an empty file), so a program that would block on the fifo makes the test fail, not hang.
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

class TFileAccessSpy {
public:
    TFileAccessSpy();
    ~TFileAccessSpy();
    TFileAccessSpy(const TFileAccessSpy&) = delete;
    TFileAccessSpy& operator=(const TFileAccessSpy&) = delete;

    QStringList OpenedPaths() const;
    bool Opened(const QString& Path) const { return OpenedPaths().contains(Path); }
};

class TFifoWatch {
public:
    explicit TFifoWatch(const QString& Path, int RescueMs = 3000);
    ~TFifoWatch();
    TFifoWatch(const TFifoWatch&) = delete;
    TFifoWatch& operator=(const TFifoWatch&) = delete;

    bool Made() const { return FMade; }
    const QString& Path() const { return FPath; }
    // Whether a reader has opened the fifo so far.
    bool WasOpened() const { return FOpened; }

private:
    QString FPath;
    bool FMade = false;
    std::atomic<bool> FOpened{false};
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};
