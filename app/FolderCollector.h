#pragma once
// Collecting the files below the folders ticked in the folder view. A ticked "/" means a
// walk over the whole disk, so the walk runs on a worker thread while the window goes on
// handling events, with the busy cursor; when it takes more than a moment a modal dialog
// shows "Collecting files: N found" and stops the walk on "&Cancel" or Esc.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every file below Folders, at any depth (hidden entries and folders left out), whose
// lower-case extension is one of Extensions (no dot; empty: any). Found is told the running
// count; Stop, asked between entries, ends the walk early with what was found so far.
// Callable on any thread.
QStringList CollectFolderFiles(const QStringList& Folders, const QStringList& Extensions,
                               const std::function<void(qsizetype Found)>& Found = {},
                               const std::function<bool()>& Stop = {});

struct TCollectTexts {
    QString Title;     // "Collecting files", the progress bar's accessible name
    QString Progress;  // "Collecting files: %1 found"
    QString Cancel;    // the button
};

// CollectFolderFiles on a worker thread; false when the user stopped it (Files is then
// left as it was). Gate, when given, runs on the worker before the walk (tests hold the
// walk with it).
bool CollectFolderFilesWithProgress(QWidget* Parent, const QStringList& Folders, const QStringList& Extensions,
                                    const TCollectTexts& Texts, QStringList& Files,
                                    const std::function<void()>& Gate = {});
