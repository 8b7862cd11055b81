/*
 * Walks folders recursively for files with wanted extensions, either on the calling thread or on a
 * worker thread behind a delayed modal progress dialog. CollectFolderFiles runs one ScanFolder per
 * folder with a callback that filters each name and reports the running count, and it hands Stop
 * on so the walk can end early. CollectFolderFilesWithProgress shares Stop and Found as atomics
 * between the worker and the GUI thread: a timer copies Found into the label, rejecting the dialog
 * sets Stop, and a local event loop runs until the worker's finished signal.
 */
#include "FolderCollector.h"

#include "WaitCursor.h"
#include "util/FileUtils.h"
#include "util/FolderScan.h"
#include "util/TextUtils.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>

namespace {

// A walk that ends sooner shows no dialog at all.
constexpr int DialogDelayMs = 300;
constexpr int ProgressIntervalMs = 100;

}  // namespace

QStringList CollectFolderFiles(const QStringList& Folders, const QStringList& Extensions,
                               const std::function<void(qsizetype Found)>& Found, const std::function<bool()>& Stop) {
    // Extensions with their dot, as LowerFileExtension gives them.
    std::unordered_set<std::string> Wanted;
    // Example: "PNG" is stored as ".png".
    for (const QString& Extension : Extensions) Wanted.insert("." + LowerCaseAscii(Extension.toStdString()));
    QStringList Files;
    for (const QString& Folder : Folders) {
        const std::string Prefix = AddTrailingBackslash(Folder.toStdString());
        const QString QPrefix = QString::fromStdString(Prefix);
        const bool Complete = ScanFolder(
            nullptr, Prefix, "*.*", true,
            [&](const std::string& FileName, std::int64_t, double) {
                // Only the part after the last '/' is tested, so "/home/u/.hidden.png" is skipped
                // while a dot elsewhere in the path does not matter.
                const std::size_t Slash = FileName.find_last_of('/');
                const std::size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
                if (FileName.compare(NameStart, 1, ".") == 0) return;
                // An empty Wanted set lets every extension through.
                if (!Wanted.empty() && !Wanted.count(LowerFileExtension(FileName))) return;
                Files << QString::fromStdString(FileName);
                if (Found) Found(Files.size());
            },
            Stop);
        // Only a walk cut short because Stop returned true ends the loop; an incomplete scan for
        // any other reason goes on with the next folder. Files found so far are returned either
        // way.
        if (!Complete && Stop && Stop()) break;
    }
    return Files;
}

bool CollectFolderFilesWithProgress(QWidget* Parent, const QStringList& Folders, const QStringList& Extensions,
                                    const TCollectTexts& Texts, QStringList& Files, const std::function<void()>& Gate) {
    std::atomic<bool> Stop{false};
    std::atomic<qsizetype> Found{0};
    QStringList Result;
    // The worker captures locals by reference; Worker->wait() below runs before any of them go out
    // of scope.
    std::unique_ptr<QThread> Worker(QThread::create([&] {
        if (Gate) Gate();
        Result = CollectFolderFiles(
            Folders, Extensions, [&Found](qsizetype Count) { Found = Count; }, [&Stop] { return Stop.load(); });
    }));

    TWaitCursor Busy(Qt::BusyCursor);
    QDialog Dialog(Parent);
    Dialog.setObjectName(QStringLiteral("CollectDialog"));
    Dialog.setWindowTitle(QStringLiteral("Tessora"));
    Dialog.setWindowModality(Qt::ApplicationModal);
    auto* Layout = new QVBoxLayout(&Dialog);
    auto* Line = new QLabel(Texts.Progress.arg(0), &Dialog);
    Line->setObjectName(QStringLiteral("CollectLabel"));
    Line->setMinimumWidth(320);
    auto* Bar = new QProgressBar(&Dialog);
    Bar->setObjectName(QStringLiteral("CollectBar"));
    Bar->setAccessibleName(Texts.Title);
    // A 0..0 range puts the bar in busy mode, since the total is not known in advance.
    Bar->setRange(0, 0);
    Bar->setTextVisible(false);
    auto* Cancel = new QPushButton(Texts.Cancel, &Dialog);
    Cancel->setObjectName(QStringLiteral("CollectCancel"));
    // Example: "&Cancel" becomes the accessible name "Cancel".
    Cancel->setAccessibleName(QString(Texts.Cancel).remove(QLatin1Char('&')));
    Layout->addWidget(Line);
    Layout->addWidget(Bar);
    Layout->addWidget(Cancel, 0, Qt::AlignRight);
    QObject::connect(Cancel, &QPushButton::clicked, &Dialog, &QDialog::reject);
    // Esc rejects the dialog as well.
    QObject::connect(&Dialog, &QDialog::rejected, &Dialog, [&Stop] { Stop = true; });

    QTimer Ticker;
    Ticker.setInterval(ProgressIntervalMs);
    QObject::connect(&Ticker, &QTimer::timeout, &Dialog, [&] { Line->setText(Texts.Progress.arg(Found.load())); });

    QEventLoop Loop;
    // finished is emitted on the worker thread; with Loop as context object this handler runs on
    // the GUI thread. It first ends the dialog's nested exec, if one is running, so that control
    // can return to Loop.
    QObject::connect(Worker.get(), &QThread::finished, &Loop, [&] {
        if (Dialog.isVisible()) Dialog.done(QDialog::Accepted);
        Loop.quit();
    });
    // Until the dialog shows, input waits: nothing may change the queue or the ticks while
    // they are being collected. The dialog, modal, then takes the input itself.
    QTimer::singleShot(DialogDelayMs, &Dialog, [&] {
        // Dialog.exec() nests inside Loop. After a Cancel the worker keeps running until the walk
        // notices Stop, and Loop then ends through the finished handler. If the worker finishes
        // before 300 ms, the function returns, and destroying Dialog, the timer's context, drops
        // this call.
        if (!Worker->isFinished() && !Stop) Dialog.exec();
    });
    Ticker.start();
    Worker->start();
    Loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished can arrive just before the thread really ends; waiting makes sure the worker is
    // done before Result is read and the QThread is destroyed.
    Worker->wait();
    // After a stop, Result may hold a partial list; Files is left untouched.
    if (Stop) return false;
    Files = std::move(Result);
    return true;
}
