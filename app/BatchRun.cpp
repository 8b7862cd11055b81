#include "BatchRun.h"

#include "IconOptionsPage.h"
#include "ProcessingPage.h"
#include "WaitCursor.h"
#include "WarningBox.h"
#include "engine/ConvertProgress.h"
#include "util/FileUtils.h"
#include "util/TimeUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <vector>

namespace {}  // namespace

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
    return Settings;
}

TBatchRun::TBatchRun(TIconOptionsPage& Options, TProcessingPage& Display, QWidget* DialogParent, QObject* Parent)
    : QObject(Parent), FOptions(Options), FDisplay(Display), FDialogParent(DialogParent),
      FLogFileName(QString::fromStdString(GetWritableAppFolder() + "progressLog.txt")), FWarningBox(ShowWarningBox) {}

bool TBatchRun::RunConversion(const QStringList& Files) {
    // Reports let events through, so a click could try to start a run inside this one.
    if (FRunning) return false;
    FRunning = true;
    emit RunningChanged(true);

    FRunClock.start();
    FDisplay.ProgressBar()->setValue(0);
    FDisplay.ProgressBar()->show();
    FDisplay.BeginRunDisplay();
    FDisplay.SetSourceCount(int(Files.size()));
    FSkippedFiles.clear();
    bool OriginalFolder = true;
    {
        TWaitCursor Hourglass;
        const TConvertSettings Settings = ReadConvertSettings(FOptions);
        OriginalFolder = FOptions.OriginalFolderChosen();
        FDisplay.SetOutputFolder(QDir::toNativeSeparators(QString::fromStdString(Settings.OutputFolder)));

        std::vector<std::string> FileNames;
        FileNames.reserve(std::size_t(Files.size()));
        for (const QString& File : Files) FileNames.push_back(File.toStdString());
        TTessoraConverter Converter(
            FileNames, [this](const TConvertReport& Report) { ConversionProgress(Report); }, Settings);
        // An icon file that could not be written leaves its source unconverted.
        std::map<std::string, std::string> WriteFailures;
        Converter.SetOnWarning([this, &Converter, &WriteFailures](const std::string& Message) {
            WriteFailures.try_emplace(Converter.CurrentFile(), Message);
            ShowWarning(Message);
        });
        try {
            Converter.Run();
        } catch (const std::exception& Error) {
            ShowWarning(Error.what());
            // The file the error ended the run in was not converted.
            if (std::size_t(Converter.FilesDone()) < FileNames.size())
                WriteFailures.try_emplace(FileNames[std::size_t(Converter.FilesDone())], Error.what());
        }
        FSkippedFiles = Converter.SkippedFiles();
        ShowRunResult(FileNames, Converter.FilesDone(), WriteFailures);
    }
    FDisplay.EndRunDisplay(OriginalFolder);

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
    QCoreApplication::processEvents();
}

void TBatchRun::ShowRunResult(const std::vector<std::string>& FileNames, std::int32_t FilesDone,
                              const std::map<std::string, std::string>& WriteFailures) {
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
            NotConverted << QString::fromStdString(Name + ": " + Reason->second);
        else if (Failure != WriteFailures.end())
            NotConverted << QString::fromStdString(Name + ": " + Failure->second);
        else if (I < Done)
            ++Converted;  // all outputs written, or all kept because they exist
    }
    FDisplay.SetRunResult(Converted, NotConverted);
}

void TBatchRun::ShowWarning(const std::string& Message) {
    if (FWarningBox) FWarningBox(FDialogParent, QString::fromStdString(Message));
}
