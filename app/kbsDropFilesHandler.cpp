/*
 * Turns a widget into a target for local files by filtering its drag and drop events, and for a
 * scroll area also those of its viewport. A drag is accepted, as a copy where the source allows
 * it, only when its data holds at least one local path. A drop then hands each distinct native
 * path to the callback in order. The destructor removes both filters and restores the widget's
 * former drop setting.
 */
#include "kbsDropFilesHandler.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

TDropFileHandler::TDropFileHandler(QWidget* Wnd, TDropFileEvent OnDropFile)
    : FWnd(Wnd), FOnDropFile(std::move(OnDropFile)) {
    // With no widget nothing is hooked and the handler stays idle.
    if (!Wnd) return;
    FOldAcceptDrops = Wnd->acceptDrops();
    Wnd->setAcceptDrops(true);
    Wnd->installEventFilter(this);
    if (auto* Area = qobject_cast<QAbstractScrollArea*>(Wnd)) {
        FViewport = Area->viewport();
        if (FViewport) FViewport->installEventFilter(this);
    }
}

TDropFileHandler::~TDropFileHandler() {
    if (FViewport) FViewport->removeEventFilter(this);
    if (FWnd) {
        FWnd->removeEventFilter(this);
        FWnd->setAcceptDrops(FOldAcceptDrops);
    }
}

QStringList TDropFileHandler::DroppedFiles(const QMimeData* Data) {
    QStringList Files;
    if (!Data || !Data->hasUrls()) return Files;
    const QList<QUrl> Urls = Data->urls();
    for (const QUrl& Url : Urls) {
        if (!Url.isLocalFile()) continue;
        const QString Path = Url.toLocalFile();
        if (Path.isEmpty()) continue;
        const QString FileName = QDir::toNativeSeparators(Path);
        // A path listed twice is reported once.
        if (!Files.contains(FileName)) Files.append(FileName);
    }
    return Files;
}

namespace {

// Only the paths are read: ask for a copy so that no source ever removes its files.
void AcceptAsCopy(QDropEvent* Event) {
    if (Event->possibleActions() & Qt::CopyAction) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else {
        Event->acceptProposedAction();
    }
}

}  // namespace

bool TDropFileHandler::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != FWnd.data() && Watched != FViewport.data()) return false;
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* Drag = static_cast<QDropEvent*>(Event);
        // Returning false leaves drags without local files to the widget's own handling.
        if (DroppedFiles(Drag->mimeData()).isEmpty()) return false;
        AcceptAsCopy(Drag);
        return true;
    }
    case QEvent::Drop: {
        auto* Drop = static_cast<QDropEvent*>(Event);
        const QStringList Files = DroppedFiles(Drop->mimeData());
        if (Files.isEmpty()) return false;
        AcceptAsCopy(Drop);
        HandleDrop(Files);
        return true;
    }
    default: return false;
    }
}

void TDropFileHandler::HandleDrop(const QStringList& Files) {
    // Local copies: a callback may free this handler.
    const TDropFileEvent OnDropFile = FOnDropFile;
    if (!OnDropFile) return;
    // Held as a QPointer so that, once a callback destroys the widget, the later calls receive
    // null.
    QPointer<QWidget> Wnd = FWnd;
    for (const QString& FileName : Files) OnDropFile(Wnd, FileName);
}
