#pragma once
// The "Icon Analyzer" page: opens an icon file, shows its structure report and steps
// through its images, each as its colour image and its transparency mask.
//
// Integration (main window): create the page as the only child of tsIconAnalyzer and
// register it with TLanguageManager::AddForm; connect StatusHint to ShowStatusHint.
//
// Errors of a broken file are shown in a warning box; the page then shows only what was
// read completely (the header and the images whose entry and bitmap header were read), so
// nothing of the previous file stays on screen as if it belonged to the new one.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TIconAnalyzerPage;
}
class TDirectIcon;
class TDropFileHandler;

class TIconAnalyzerPage : public QWidget {
    Q_OBJECT
public:
    using TOpenIconDialog = std::function<QString(QWidget* Parent)>;
    using TWarningBox = std::function<void(QWidget* Parent, const QString& Text)>;

    explicit TIconAnalyzerPage(QWidget* Parent = nullptr);
    ~TIconAnalyzerPage() override;

    // Analyses an icon file and shows its report and image 0; a file whose extension is not
    // .ico (any letter case) is ignored.
    void AnalyzeIcon(const QString& FileName);
    // Shows image Index of the current analysis; nothing happens outside 0 .. count - 1.
    void ShowAnalyzedImage(int Index);

    // The current analysis, or nullptr before the first icon file.
    const TDirectIcon* Analysis() const { return FDirectIcon.get(); }
    int Position() const { return FPosition; }

    void SetOpenIconDialog(TOpenIconDialog Dialog) { FOpenIconDialog = std::move(Dialog); }
    void SetWarningBox(TWarningBox Box) { FWarningBox = std::move(Box); }

signals:
    void StatusHint(const QString& Text);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void LoadIconByDialog();
    void ClearImageViews();
    void ShowSizeLine(const QString& Text);
    void ShowFilePicture();
    // The problems the checks find (LoadError: the translated text of a failed load), and the
    // image Windows picks at each size.
    void ShowProblems(const QString& LoadError);
    void ShowPickTable();
    int ImageCount() const;
    void Warn(const QString& Text);

    std::unique_ptr<Ui::TIconAnalyzerPage> ui;
    std::unique_ptr<TDirectIcon> FDirectIcon;
    std::unique_ptr<TDropFileHandler> FDropHandler;
    int FPosition = 0;
    TOpenIconDialog FOpenIconDialog;
    TWarningBox FWarningBox;
};
