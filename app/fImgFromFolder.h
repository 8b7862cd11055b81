#pragma once
// TImagesFromFolderForm, "Add Images From Folder": queues every image file of one folder, and optionally of its
// sub-folders, whose format is ticked in the dialog's format list. Modeless; created on
// first use and hidden, not freed, when closed, so its ticks and folder survive.
#include "FormFades.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QCheckBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeView;

class TImagesFromFolderForm : public QWidget {
    Q_OBJECT
public:
    // Adds one file to the queue unless it is queued already; true when it was added.
    using TAddFileEvent = std::function<bool(const QString& Path)>;

    // MainForm (may be nullptr) gives the dialog its colour and place.
    TImagesFromFolderForm(QWidget* MainForm, TAddFileEvent AddFile, TFadeClock Clock = TFadeClock::System());

    // Each ";"-separated mask ("*.png") claims its extension for format item Index, unless
    // an earlier format claimed it.
    void AddExt2Supported(const QString& Masks, int Index);
    // The format items' descriptions in the interface language (after a language switch).
    void RefreshFormatTexts();
    // Lower-case extension with its dot -> index of the format item that claims it.
    const std::map<QString, int>& SupportedExts() const { return FSupportedExts; }

    // The folder the scan starts in; empty when none is selected.
    QString SelectedFolder() const;
    void SelectFolder(const QString& Path);
    // "&Add": scans the selected folder (breadth-first) and queues the files of ticked
    // formats, then closes the dialog.
    void AddImages();
    void FileFound(const QString& FileName);
    int AddedCount() const;

    void SetFadeClock(TFadeClock Clock) { FClock = std::move(Clock); }

    QTreeView* cxShellTreeView1 = nullptr;
    QCheckBox* cxCheckBox1 = nullptr;  // "Include Subfolders"
    QLabel* cxLabel1 = nullptr;
    QListWidget* cxCheckListBox1 = nullptr;
    QGroupBox* cxGroupBox1 = nullptr;  // "Adding Files"
    QProgressBar* WorkBar = nullptr;
    QLabel* TntLabel3 = nullptr;       // the counter
    QLabel* Label1 = nullptr;          // the current item
    QPushButton* cxButton1 = nullptr;  // "&Cancel"
    QPushButton* cxButton2 = nullptr;  // "&Add"

protected:
    void paintEvent(QPaintEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void CentreProgressPanel();
    void ShowCurrentItem(const QString& Text);
    void SetAddedCount(int Count);
    void UpdateAddButton();
    // The folder model exists while the dialog is shown.
    void CreateFolderTree();
    void DropFolderTree();

    QFileSystemModel* FFolders = nullptr;
    QString FKeptFolder;  // the selected folder while there is no model
    std::map<QString, int> FSupportedExts;
    TAddFileEvent FAddFile;
    TFadeClock FClock;
    QPixmap FBackground;
    bool FScanning = false;
    QElapsedTimer FRefreshClock;
};

// Creates the dialog into Form on first use, then fades it in over 1500 ms.
void ShowImagesFromFolder(TImagesFromFolderForm*& Form, QWidget* MainForm,
                          const TImagesFromFolderForm::TAddFileEvent& AddFile,
                          const TFadeClock& Clock = TFadeClock::System());
