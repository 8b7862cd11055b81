#pragma once
// TDropFileHandler: makes a widget a target for files dragged from the desktop and reports each dropped
// file or folder to a callback.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMimeData;

// Called once per dropped path, in the order the drag source lists them; FileName is a
// full local path in native form. Folders arrive like files; filtering is the callback's
// task.
using TDropFileEvent = std::function<void(QWidget* Wnd, const QString& FileName)>;

class TDropFileHandler : public QObject {
    Q_OBJECT
public:
    // Wnd accepts drops from now on; for a scroll area (list and tree views) its
    // viewport is watched too, since drops land there.
    TDropFileHandler(QWidget* Wnd, TDropFileEvent OnDropFile);
    // Wnd goes back to its former drop acceptance.
    ~TDropFileHandler() override;

    QWidget* Wnd() const { return FWnd; }

    // The distinct local paths in Data, in order; empty when it carries no local files.
    static QStringList DroppedFiles(const QMimeData* Data);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void HandleDrop(const QStringList& Files);

    QPointer<QWidget> FWnd;
    QPointer<QWidget> FViewport;
    bool FOldAcceptDrops = false;
    TDropFileEvent FOnDropFile;
};
