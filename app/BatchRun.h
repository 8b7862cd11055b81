#pragma once
// One conversion run of the main window: reads the options when it starts, runs one
// TTessoraConverter over the files on a worker thread while the call waits in a local event
// loop, and turns its progress reports into the Processing page's counters, the progress bar
// and lines of the progress log, on the UI thread and in the converter's order.
//
// The window stays usable during a run (it repaints and moves while a large picture loads);
// a run started while another is going is refused, and Running() tells the window to disable
// what would start one. StopRun (the page's "Stop") ends a run after its current file.
#include "engine/clTessora.h"
#include "engine/gTessoraTypes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;
class TIconOptionsPage;
class TProcessingPage;

// Reads the conversion settings from the option controls, in the order the converter takes them.
TConvertSettings ReadConvertSettings(const TIconOptionsPage& Options);

class TBatchRun : public QObject {
    Q_OBJECT
public:
    // Shows Text in a warning box with an OK button.
    using TWarningBox = std::function<void(QWidget* Parent, const QString& Text)>;

    TBatchRun(TIconOptionsPage& Options, TProcessingPage& Display, QWidget* DialogParent, QObject* Parent = nullptr);

    // One run over Files; false when a run is already going (nothing is done then).
    bool RunConversion(const QStringList& Files);
    bool Running() const { return FRunning; }

    // The converter's progress callback.
    void ConversionProgress(const TConvertReport& Report);

    // Files the last run skipped (missing or unreadable), each with the reason.
    const std::vector<TSkippedFile>& SkippedFiles() const { return FSkippedFiles; }

    // Asks the run going on to end after the file being converted; the icons already written
    // stay. Nothing happens outside a run.
    void StopRun();
    // True when the last run was ended by StopRun.
    bool LastRunStopped() const { return FLastRunStopped; }

    // progressLog.txt in the writable program folder unless changed.
    const QString& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const QString& FileName) { FLogFileName = FileName; }
    void SetWarningBox(TWarningBox Box) { FWarningBox = std::move(Box); }

signals:
    // Sent when a run starts (true) and when it has ended (false).
    void RunningChanged(bool Running);

private:
    // Both in the interface language.
    void ShowWarning(const std::string& Message);
    void AppendLogNote(const std::string& Note);
    // Hands the Processing page the count of converted files and the list of the others;
    // after an error that ended the run (Error) the files not tried are among the others.
    void ShowRunResult(const std::vector<std::string>& FileNames, std::int32_t FilesDone,
                       const std::map<std::string, std::string>& WriteFailures, const std::string& Error);
    // Runs Converter on a worker thread; its reports and warnings are handled here, in order.
    // Returns the message of an error that ended the run, or empty. A source whose icon file
    // could not be written gets the writer's message in WriteFailures.
    std::string RunOnWorker(TTessoraConverter& Converter, std::map<std::string, std::string>& WriteFailures);

    TIconOptionsPage& FOptions;
    TProcessingPage& FDisplay;
    QWidget* FDialogParent;
    QString FLogFileName;
    TWarningBox FWarningBox;
    QElapsedTimer FRunClock;
    std::vector<TSkippedFile> FSkippedFiles;
    TTessoraConverter* FConverter = nullptr;  // the run going on
    bool FRunning = false;
    bool FLastRunStopped = false;
};
