#pragma once
// One conversion run of the main window: reads the options when it starts, runs one
// TTessoraConverter over the files on a worker thread, and turns its progress reports, notes
// and warnings into the Processing page's counters, the progress bar, lines of the progress
// log and warning boxes, on the UI thread and in the converter's order.
//
// RunConversion returns as soon as the worker has started; RunningChanged(false) tells when
// the run has ended and its result is shown. The window stays usable meanwhile; a run started
// while another is going is refused, and Running() tells the window to disable what would
// start one. StopRun (the page's "Stop") ends a run after its current file.
#include "engine/clTessora.h"
#include "engine/gTessoraTypes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QThread;
class QWidget;
class TWaitCursor;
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
    // A run still going is stopped after its current file and waited for.
    ~TBatchRun() override;

    // Starts one run over Files and returns; false when a run is already going (nothing is
    // done then).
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
    // Runs on the worker after each report it has handed over (tests act there while the run
    // waits for them).
    void SetReportGate(std::function<void()> Gate) { FReportGate = std::move(Gate); }
    // Where a run reads the largest source it converts (the settings page); without one,
    // the converter's default.
    void SetSourcePixelLimit(std::function<std::uint64_t()> Limit) { FSourcePixelLimit = std::move(Limit); }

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
    // Hands the converter's reports, notes and warnings to this thread as queued calls: the
    // worker never waits for the window, and the calls keep the converter's order.
    void ForwardConverterEvents();
    void StartWorker();
    // The worker's last queued call: wraps up the run with Error, the message of an error that
    // ended it (empty when none did).
    void FinishRun(const std::string& Error);
    void ShowElapsedTime();

    TIconOptionsPage& FOptions;
    TProcessingPage& FDisplay;
    QWidget* FDialogParent;
    QString FLogFileName;
    TWarningBox FWarningBox;
    std::function<void()> FReportGate;
    std::function<std::uint64_t()> FSourcePixelLimit;
    QElapsedTimer FRunClock;
    // Keeps "Elapsed Time" counting while one long file gives no report.
    QTimer* FElapsedTick = nullptr;
    std::vector<TSkippedFile> FSkippedFiles;
    // The run going on: its sources, converter, worker and what it found so far.
    std::vector<std::string> FFileNames;
    std::unique_ptr<TTessoraConverter> FConverter;
    std::unique_ptr<QThread> FWorker;
    std::unique_ptr<TWaitCursor> FBusyCursor;
    // A source whose icon file could not be written, with the writer's message.
    std::map<std::string, std::string> FWriteFailures;
    bool FOriginalFolder = true;
    bool FRunning = false;
    bool FLastRunStopped = false;
};
