/*
 * Runs one batch conversion while the window stays usable. RunConversion reads the options, builds
 * a TTessoraConverter, attaches its callbacks and starts a QThread that runs it. The converter's
 * progress, notes and warnings come back as queued calls on this object, so ConversionProgress,
 * AppendLogNote and the warning handler run on the UI thread in the order they were posted. The
 * worker posts FinishRun last; it joins the thread, takes the skipped files, write failures and
 * stop flag from the converter, and hands the tally to ShowRunResult before the converter is
 * released. FRunning blocks a second run from starting while one is going, and StopRun and the
 * destructor both end a run through RequestStop.
 */
#include "BatchRun.h"

#include "EngineMessages.h"
#include "IconOptionsPage.h"
#include "ProcessingPage.h"
#include "WaitCursor.h"
#include "WarningBox.h"
#include "engine/ConvertProgress.h"
#include "engine/Messages.h"
#include "util/FileUtils.h"
#include "util/TimeUtils.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ms between updates of "Elapsed Time"; an odd step lets every digit of the milliseconds move.
static constexpr int ElapsedTickInterval = 97;

// Takes a fresh snapshot of the options on each call, so changes made while a run is going do not
// reach it. MaxSourcePixels is not set here; RunConversion fills it from the pixel-limit callback
// when there is one.
TConvertSettings ReadConvertSettings(const TIconOptionsPage& Options) {
    TConvertSettings Settings;
    Settings.Depths = Options.GetColorDepths();
    Settings.SoftAlpha = Options.GetSoftAlpha();
    Settings.Sizes = Options.GetSizeList();
    Settings.OutputFolder = Options.GetOutputDir();
    Settings.Transparency = Options.GetTransparency();
    Settings.SeparateFiles = Options.SeparateFiles();
    Settings.OneFile = Options.OneFile();
    Settings.Overwrite = Options.OverwriteExisting();
    Settings.ShrinkToFit = Options.ShrinkToFit();
    Settings.ZoomToFit = Options.ZoomToFit();
    Settings.Filter = Options.ResamplingFilter();
    Settings.LinearLight = Options.LinearLight();
    Settings.Sharpen = Options.SharpenAmount();
    Settings.PngLargeImages = Options.CompressLargeImages();
    Settings.CursorFile = Options.CursorFile();
    Settings.IcnsFile = Options.IcnsFile();
    Settings.FaviconSet = Options.FaviconSet();
    Settings.HotspotX = Options.HotspotX();
    Settings.HotspotY = Options.HotspotY();
    return Settings;
}

// The log name comes from the writable app folder and the warning box defaults to ShowWarningBox;
// both can be replaced later. The tick timer belongs to this object, so it is deleted with it, and
// only RunConversion starts it.
TBatchRun::TBatchRun(TIconOptionsPage& Options, TProcessingPage& Display, QWidget* DialogParent, QObject* Parent)
    : QObject(Parent), FOptions(Options), FDisplay(Display), FDialogParent(DialogParent),
      FLogFileName(QString::fromStdString(GetWritableAppFolder() + "progressLog.txt")), FWarningBox(ShowWarningBox) {
    connect(&FDisplay, &TProcessingPage::StopClicked, this, &TBatchRun::StopRun);
    FElapsedTick = new QTimer(this);
    FElapsedTick->setInterval(ElapsedTickInterval);
    connect(FElapsedTick, &QTimer::timeout, this, &TBatchRun::ShowElapsedTime);
}

void TBatchRun::ShowElapsedTime() {
    // An invalid clock, before the first run, shows zero; elapsed() is in milliseconds, so 12345
    // ms reaches FormatElapsedTime as 12.345 seconds.
    const auto ElapsedMs = std::uint32_t(FRunClock.isValid() ? FRunClock.elapsed() : 0);
    FDisplay.SetElapsedText(QString::fromStdString(FormatElapsedTime(ElapsedMs / 1000.0)));
}

TBatchRun::~TBatchRun() {
    // The queued calls still on their way die with this object; the worker only has to end.
    if (!FWorker) return;
    // RequestStop lets the converter end after its current file, and wait() must return before the
    // unique_ptr deletes the QThread, since Qt does not allow deleting a thread that is still
    // running.
    FConverter->RequestStop();
    FWorker->wait();
}

bool TBatchRun::RunConversion(const QStringList& Files) {
    // A refused call changes nothing, so the previous run's skipped files and stop flag stay
    // readable.
    if (FRunning) return false;
    FRunning = true;
    emit RunningChanged(true);

    FRunClock.start();
    FElapsedTick->start();
    FDisplay.ProgressBar()->setValue(0);
    FDisplay.ProgressBar()->show();
    FDisplay.BeginRunDisplay();
    FDisplay.SetSourceCount(int(Files.size()));
    // Cleared before the worker starts, because warnings from the new converter add entries to
    // FWriteFailures.
    FSkippedFiles.clear();
    FWriteFailures.clear();
    FLastRunStopped = false;
    // The window stays usable during a run ("Stop"), so the busy cursor, not the hourglass.
    FBusyCursor = std::make_unique<TWaitCursor>(Qt::BusyCursor);
    TConvertSettings Settings = ReadConvertSettings(FOptions);
    if (FSourcePixelLimit) Settings.MaxSourcePixels = FSourcePixelLimit();
    // Kept for EndRunDisplay at the end of the run, because the option can change while the run is
    // going.
    FOriginalFolder = FOptions.OriginalFolderChosen();
    FDisplay.SetOutputFolder(QDir::toNativeSeparators(QString::fromStdString(Settings.OutputFolder)));

    FFileNames.clear();
    FFileNames.reserve(std::size_t(Files.size()));
    for (const QString& File : Files) FFileNames.push_back(File.toStdString());
    // The converter is built with an empty progress event; ForwardConverterEvents attaches the
    // real callbacks before StartWorker, so no report is posted before a handler exists.
    FConverter = std::make_unique<TTessoraConverter>(FFileNames, TConvertProgressEvent{}, Settings);
    ForwardConverterEvents();
    StartWorker();
    return true;
}

void TBatchRun::ConversionProgress(const TConvertReport& Report) {
    FDisplay.SetCurrentFile(QString::fromStdString(Report.FileName));
    const double Percent = RunProgressPercent(Report);

    // One log line per report, written on the UI thread, so the log keeps the order of the
    // reports.
    AppendLineToFile(ProgressLogLine(Report), FLogFileName.toStdString());
    // FileIndex is zero-based: the report for the first file shows 1 processed.
    FDisplay.SetProcessedCount(Report.FileIndex + 1);
    ShowElapsedTime();

    // The bar never moves backwards within a run.
    const int Position = int(std::trunc(Percent));
    // Truncation shows 99.9 percent as 99, and a report of 40 after the bar reached 45 leaves it
    // at 45.
    if (FDisplay.ProgressBar()->value() < Position) FDisplay.ProgressBar()->setValue(Position);
}

void TBatchRun::ForwardConverterEvents() {
    // Each call carries copies: the worker goes on as soon as it has posted one.
    FConverter->SetOnProgress([this, Gate = FReportGate](const TConvertReport& Report) {
        QMetaObject::invokeMethod(
            this, [this, Report] { ConversionProgress(Report); }, Qt::QueuedConnection);
        if (Gate) Gate();
    });
    // A size that cannot be made (a custom side of 0) is left out; the log says so.
    FConverter->SetOnNote([this](const std::string& Note) {
        QMetaObject::invokeMethod(
            this, [this, Note] { AppendLogNote(Note); }, Qt::QueuedConnection);
    });
    // The file name is captured in the inner lambda while still on the worker, so it names the
    // file being converted when the warning was raised, not the one that is current when the UI
    // thread gets to the call.
    FConverter->SetOnWarning([this, Converter = FConverter.get()](const std::string& Message) {
        QMetaObject::invokeMethod(
            this,
            [this, Message, File = Converter->CurrentFile()] {
                // try_emplace keeps the first message when one file raises several warnings.
                FWriteFailures.try_emplace(File, Message);
                ShowWarning(Message);
            },
            Qt::QueuedConnection);
    });
}

void TBatchRun::StartWorker() {
    // The lambda keeps a raw converter pointer, and FConverter is reset only in FinishRun after
    // the thread has been joined. Every exception is turned into a message so none leaves the
    // thread, and FinishRun is queued after all the converter's own calls.
    FWorker.reset(QThread::create([this, Converter = FConverter.get()] {
        std::string Error;
        try {
            Converter->Run();
        } catch (const std::bad_alloc&) {
            // Out of memory gets a message of the program's own, because bad_alloc's what() text
            // is not meant for users.
            Error = MessageText(TMsg::NoMemoryToConvert);
        } catch (const std::exception& E) {
            Error = E.what();
        } catch (...) {
            Error = MessageText(TMsg::UnknownRunError);
        }
        QMetaObject::invokeMethod(
            this, [this, Error] { FinishRun(Error); }, Qt::QueuedConnection);
    }));
    FWorker->start();
}

void TBatchRun::FinishRun(const std::string& Error) {
    // The queued call can arrive while the thread function is still returning, so the thread is
    // joined before it is deleted.
    FWorker->wait();
    FWorker.reset();
    FElapsedTick->stop();
    ShowElapsedTime();  // the run's whole length
    const TTessoraConverter& Converter = *FConverter;
    // FilesDone counts finished files, so it is also the index of the file the error hit: with 3
    // done, FFileNames[3] gets the error unless a warning already recorded a failure for it.
    if (!Error.empty()) {
        ShowWarning(Error);
        // The file the error ended the run in was not converted.
        if (std::size_t(Converter.FilesDone()) < FFileNames.size())
            FWriteFailures.try_emplace(FFileNames[std::size_t(Converter.FilesDone())], Error);
    }
    // Copied before FConverter.reset() below, because the list belongs to the converter.
    FSkippedFiles = Converter.SkippedFiles();
    FLastRunStopped = Converter.Stopped();
    if (FLastRunStopped) AppendLogNote(Message(TMsg::RunStoppedByUser, Converter.FilesDone(), FFileNames.size()));
    ShowRunResult(FFileNames, Converter.FilesDone(), FWriteFailures, Error);
    FConverter.reset();
    FBusyCursor.reset();
    FDisplay.EndRunDisplay(FOriginalFolder);
    if (FLastRunStopped) FDisplay.ShowRunStopped();

    // FRunning is cleared before the signal, so a handler of RunningChanged(false) can start the
    // next run right away.
    FRunning = false;
    emit RunningChanged(false);
}

void TBatchRun::StopRun() {
    // FConverter is null between runs and after FinishRun, so a Stop click at those times does
    // nothing.
    if (!FConverter) return;
    FConverter->RequestStop();
    FDisplay.SetStopPending();
}

void TBatchRun::ShowRunResult(const std::vector<std::string>& FileNames, std::int32_t FilesDone,
                              const std::map<std::string, std::string>& WriteFailures, const std::string& Error) {
    // Each source ends up in at most one group, tested in this order: skip reason, write failure,
    // converted if it lies within the first FilesDone, otherwise listed with the run's error. With
    // 5 files, FilesDone 3, file 1 skipped and an error, files 0 and 2 count as converted while
    // files 1, 3 and 4 are listed. A stopped run with no error leaves its untried files in neither
    // group.
    std::map<std::string, std::string> Skipped;
    // Keyed by name, so sources with the same name share the first reason recorded.
    for (const TSkippedFile& File : FSkippedFiles) Skipped.try_emplace(File.FileName, File.Reason);
    int Converted = 0;
    QStringList NotConverted;
    // FilesDone is clamped to the range 0 to the number of files, so a negative or too-large count
    // cannot index past the list.
    const std::size_t Done = std::min(FileNames.size(), std::size_t(std::max(FilesDone, 0)));
    for (std::size_t I = 0; I < FileNames.size(); ++I) {
        const std::string& Name = FileNames[I];
        const auto Reason = Skipped.find(Name);
        const auto Failure = WriteFailures.find(Name);
        if (Reason != Skipped.end())
            NotConverted << QString::fromStdString(Name) + QStringLiteral(": ") + EngineText(Reason->second);
        else if (Failure != WriteFailures.end())
            NotConverted << QString::fromStdString(Name) + QStringLiteral(": ") + EngineText(Failure->second);
        else if (I < Done)
            ++Converted;  // all outputs written, or all kept because they exist
        else if (!Error.empty())
            // The error that ended the run fails every file after it too: each is listed,
            // so that the counts add up to the sources.
            NotConverted << QString::fromStdString(Name) + QStringLiteral(": ") + EngineText(Error);
    }
    FDisplay.SetRunResult(Converted, NotConverted);
}

void TBatchRun::ShowWarning(const std::string& Message) {
    // The message is translated into the interface language first; an empty warning box function
    // drops it.
    if (FWarningBox) FWarningBox(FDialogParent, EngineText(Message));
}

void TBatchRun::AppendLogNote(const std::string& Note) {
    // Notes are translated into the interface language before they are written to the log.
    AppendLineToFile(EngineText(Note).toStdString(), FLogFileName.toStdString());
}
