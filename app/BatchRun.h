#pragma once
// One conversion run of the main window: reads the options when it starts, runs one
// TTessoraConverter over the files on the UI thread, and turns its progress reports into
// the Processing page's counters, the progress bar and lines of the progress log.
//
// The window stays usable during a run (each report lets pending events through); a run
// started while another is going is refused, and Running() tells the window to disable
// what would start one.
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

    // progressLog.txt in the writable program folder unless changed.
    const QString& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const QString& FileName) { FLogFileName = FileName; }
    void SetWarningBox(TWarningBox Box) { FWarningBox = std::move(Box); }

signals:
    // Sent when a run starts (true) and when it has ended (false).
    void RunningChanged(bool Running);

private:
    void ShowWarning(const std::string& Message);
    // Hands the Processing page the count of converted files and the list of the others.
    void ShowRunResult(const std::vector<std::string>& FileNames, std::int32_t FilesDone,
                       const std::map<std::string, std::string>& WriteFailures);

    TIconOptionsPage& FOptions;
    TProcessingPage& FDisplay;
    QWidget* FDialogParent;
    QString FLogFileName;
    TWarningBox FWarningBox;
    QElapsedTimer FRunClock;
    std::vector<TSkippedFile> FSkippedFiles;
    bool FRunning = false;
};
