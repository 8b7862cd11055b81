#include "BatchRun.h"

#include "EngineMessages.h"
#include "IconOptionsPage.h"
#include "ProcessingPage.h"
#include "WaitCursor.h"
#include "WarningBox.h"
#include "engine/ConvertProgress.h"
#include "util/FileUtils.h"
#include "util/TimeUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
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
    Settings.PngLargeImages = Options.CompressLargeImages();
    return Settings;
}

TBatchRun::TBatchRun(TIconOptionsPage& Options, TProcessingPage& Display, QWidget* DialogParent, QObject* Parent)
    : QObject(Parent), FOptions(Options), FDisplay(Display), FDialogParent(DialogParent),
      FLogFileName(QString::fromStdString(GetWritableAppFolder() + "progressLog.txt")), FWarningBox(ShowWarningBox) {
    connect(&FDisplay, &TProcessingPage::StopClicked, this, &TBatchRun::StopRun);
}

bool TBatchRun::RunConversion(const QStringList& Files) {
    // The run waits in an event loop, so a click could try to start a run inside this one.
    if (FRunning) return false;
    FRunning = true;
    emit RunningChanged(true);

    FRunClock.start();
    FDisplay.ProgressBar()->setValue(0);
    FDisplay.ProgressBar()->show();
    FDisplay.BeginRunDisplay();
    FDisplay.SetSourceCount(int(Files.size()));
    FSkippedFiles.clear();
    FLastRunStopped = false;
    bool OriginalFolder = true;
    {
        // The window stays usable during a run ("Stop"), so the busy cursor, not the hourglass.
        TWaitCursor Busy(Qt::BusyCursor);
        const TConvertSettings Settings = ReadConvertSettings(FOptions);
        OriginalFolder = FOptions.OriginalFolderChosen();
        FDisplay.SetOutputFolder(QDir::toNativeSeparators(QString::fromStdString(Settings.OutputFolder)));

        std::vector<std::string> FileNames;
        FileNames.reserve(std::size_t(Files.size()));
        for (const QString& File : Files) FileNames.push_back(File.toStdString());
        TTessoraConverter Converter(FileNames, {}, Settings);
        // An icon file that could not be written leaves its source unconverted.
        std::map<std::string, std::string> WriteFailures;
        FConverter = &Converter;
        const std::string Error = RunOnWorker(Converter, WriteFailures);
        FConverter = nullptr;
        if (!Error.empty()) {
            ShowWarning(Error);
            // The file the error ended the run in was not converted.
            if (std::size_t(Converter.FilesDone()) < FileNames.size())
                WriteFailures.try_emplace(FileNames[std::size_t(Converter.FilesDone())], Error);
        }
        FSkippedFiles = Converter.SkippedFiles();
        FLastRunStopped = Converter.Stopped();
        if (FLastRunStopped)
            AppendLogNote("Stopped by the user after " + std::to_string(Converter.FilesDone()) + " of " +
                          std::to_string(FileNames.size()) + " files.");
        ShowRunResult(FileNames, Converter.FilesDone(), WriteFailures, Error);
    }
    FDisplay.EndRunDisplay(OriginalFolder);
    if (FLastRunStopped) FDisplay.ShowRunStopped();

    FRunning = false;
    emit RunningChanged(false);
    return true;
}

void TBatchRun::ConversionProgress(const TConvertReport& Report) {
    FDisplay.SetCurrentFile(QString::fromStdString(Report.FileName));
    const double Percent = RunProgressPercent(Report);

    AppendLineToFile(ProgressLogLine(Report), FLogFileName.toStdString());
    FDisplay.SetProcessedCount(Report.FileIndex + 1);
    const auto ElapsedMs = std::uint32_t(FRunClock.isValid() ? FRunClock.elapsed() : 0);
    FDisplay.SetElapsedText(QString::fromStdString(FormatElapsedTime(ElapsedMs / 1000.0)));

    // The bar never moves backwards within a run.
    const int Position = int(std::trunc(Percent));
    if (FDisplay.ProgressBar()->value() < Position) FDisplay.ProgressBar()->setValue(Position);
}

std::string TBatchRun::RunOnWorker(TTessoraConverter& Converter, std::map<std::string, std::string>& WriteFailures) {
    // The worker waits for each report and warning to be handled here, so the log, the
    // counters and the warning boxes keep the converter's order and pace.
    Converter.SetOnProgress([this](const TConvertReport& Report) {
        QMetaObject::invokeMethod(
            this, [&] { ConversionProgress(Report); }, Qt::BlockingQueuedConnection);
    });
    // A size that cannot be made (a custom side of 0) is left out; the log says so.
    Converter.SetOnNote([this](const std::string& Note) {
        QMetaObject::invokeMethod(
            this, [&] { AppendLogNote(Note); }, Qt::BlockingQueuedConnection);
    });
    Converter.SetOnWarning([&, this](const std::string& Message) {
        QMetaObject::invokeMethod(
            this,
            [&] {
                WriteFailures.try_emplace(Converter.CurrentFile(), Message);
                ShowWarning(Message);
            },
            Qt::BlockingQueuedConnection);
    });
    std::string Error;
    std::unique_ptr<QThread> Worker(QThread::create([&] {
        try {
            Converter.Run();
        } catch (const std::bad_alloc&) {
            Error = "Not enough memory to convert the image.";
        } catch (const std::exception& E) {
            Error = E.what();
        } catch (...) {
            Error = "Unknown error.";
        }
    }));
    QEventLoop Loop;
    connect(Worker.get(), &QThread::finished, &Loop, &QEventLoop::quit);
    Worker->start();
    Loop.exec();
    // The loop also ends when the application quits: the worker then stops after its file,
    // and its reports still need this thread until it has.
    while (!Worker->wait(QDeadlineTimer(20))) {
        Converter.RequestStop();
        QCoreApplication::processEvents();
    }
    return Error;
}

void TBatchRun::StopRun() {
    if (!FConverter) return;
    FConverter->RequestStop();
    FDisplay.SetStopPending();
}

void TBatchRun::ShowRunResult(const std::vector<std::string>& FileNames, std::int32_t FilesDone,
                              const std::map<std::string, std::string>& WriteFailures, const std::string& Error) {
    std::map<std::string, std::string> Skipped;
    for (const TSkippedFile& File : FSkippedFiles) Skipped.try_emplace(File.FileName, File.Reason);
    int Converted = 0;
    QStringList NotConverted;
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
    if (FWarningBox) FWarningBox(FDialogParent, EngineText(Message));
}

void TBatchRun::AppendLogNote(const std::string& Note) {
    AppendLineToFile(EngineText(Note).toStdString(), FLogFileName.toStdString());
}
