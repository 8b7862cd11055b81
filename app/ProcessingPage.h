#pragma once
// The "Processing" page: counters, elapsed time, current file and progress of a run, and
// the result line with a hint where the icons went.
//
// Integration (main window): create the page as the only child of tsProcessing, register
// it with TLanguageManager::AddForm. TBatchRun drives it through BeginRunDisplay, the
// setters and EndRunDisplay. ProcessImagesClicked is the hidden "Process Image(s)" button;
// StopClicked is "Stop", shown while a run goes on.
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TProcessingPage;
}
class QProgressBar;
class QTimer;

// The busy animation: a ring of dots turning while the run goes on.
class TBusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit TBusySpinner(QWidget* Parent = nullptr);
    void Start();
    void Stop();
    bool IsRunning() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QTimer* FTimer;
    int FStep = 0;
};

class QLabel;
class QPushButton;

class TProcessingPage : public QWidget {
    Q_OBJECT
public:
    explicit TProcessingPage(QWidget* Parent = nullptr);
    ~TProcessingPage() override;

    void BeginRunDisplay();
    // Shows the result; OriginalFolder: the icons went next to their sources.
    void EndRunDisplay(bool OriginalFolder);
    // After EndRunDisplay: says that the user ended the run early.
    void ShowRunStopped();
    // The stop was asked for: the button waits for the file being converted.
    void SetStopPending();

    void SetSourceCount(int Count);
    void SetProcessedCount(int Count);
    void SetElapsedText(const QString& Text);
    // The path shown as current file; shortened in the middle when it does not fit.
    void SetCurrentFile(const QString& FileName);
    const QString& CurrentFile() const { return FCurrentFile; }
    QProgressBar* ProgressBar() const;
    // The panel whose children the Icon Wizard borrows for its processing page.
    QWidget* WizardProgressPanel() const;

    // The outcome of the run, shown by EndRunDisplay: the files whose icons were written and,
    // one line each, the files that were not converted with the reason. Without it the
    // result count is the processed count (a run shown by the Icon Wizard).
    void SetRunResult(int ConvertedCount, const QStringList& NotConverted);
    const QStringList& NotConverted() const { return FNotConverted; }
    // Opens the list of the files the last run did not convert.
    void ShowNotConverted();

    // The folder "Open Output Directory" opens.
    void SetOutputFolder(const QString& Folder) { FOutputFolder = Folder; }
    const QString& OutputFolder() const { return FOutputFolder; }

signals:
    void StatusHint(const QString& Text);
    void ProcessImagesClicked();
    // "Stop" during a run.
    void StopClicked();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ShowCurrentFile();

    std::unique_ptr<Ui::TProcessingPage> ui;
    QString FCurrentFile;
    QString FOutputFolder;
    QLabel* SkippedCount = nullptr;
    QPushButton* SkippedButton = nullptr;
    int FConvertedCount = -1;
    QStringList FNotConverted;
};
