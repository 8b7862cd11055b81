#pragma once
// The "Icon Options" page: resolutions, custom size with aspect lock, fit options and
// filter, transparency, colour depths and destination. Option values live in the
// controls; a run reads them through the getters when it starts.
//
// Integration (main window):
// - Create the page as the only child of tsIconOptions (in a zero-margin layout) and
//   register it with the language manager (TLanguageManager::AddForm).
// - connect(page, &TIconOptionsPage::StatusHint, this, &TTessoraMainForm::ShowStatusHint):
//   every control with a hint carries it as the dynamic property "hint" (HTML) and the
//   page emits it on hover, an empty text on leave.
// - connect ApplicationOptionsClicked to showing tsSettings (navigation unchanged).
// - At the first activation call ApplyFirstActivation() (corner pictures, aspect lock,
//   custom-size enabling).
// - The batch run calls EnsureRunWritesSomething() first, then the getters.
// Stored values (TFormStorage) address the controls by objectName; "Tag" is the dynamic
// property "Tag" of JvImage1 (0 lock on, 1 off) and Panel1 (selected corner 1..4). Setting
// either from outside updates the pictures.
// The Icon Wizard lends the group boxes' controls to its pages and puts each back into its
// old place in the layout.
#include "engine/gTessoraTypes.h"
#include "engine/srGraphics.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class TIconOptionsPage;
}
class QToolButton;
class QButtonGroup;

// What the Icon Wizard borrows of this page, each list in its order of borrowing.
struct TWizardResolutionControls {
    // The six classic sizes, then the large size and its coding, which share their grid.
    QList<QWidget*> FixedSizes;
    // The custom size with its labels and spin boxes, then the two fit options.
    QList<QWidget*> CustomSize;
};
// The group boxes whose children the wizard borrows.
struct TWizardOptionGroups {
    QWidget* Transparency = nullptr;
    QWidget* ColorDepth = nullptr;
    QWidget* Destination = nullptr;
};

class TIconOptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit TIconOptionsPage(QWidget* Parent = nullptr);
    ~TIconOptionsPage() override;

    // Default destination: "Output" in the program's folder, or in the per-user data
    // folder when the program's folder is not writable; with a trailing separator.
    static QString DefaultOutputFolder();

    // Run settings.
    TSizeArray GetSizeList() const;  // never empty: 64x64 alone when no size is ticked
    TDstPixels GetColorDepths() const;
    // "Keep soft edges (32 bit)": 32-bit images keep the source's soft alpha.
    bool GetSoftAlpha() const;
    bool LinearLight() const;
    // "Sharpen small images": the unsharp-mask amount, 0 when unticked.
    double SharpenAmount() const;
    std::string GetOutputDir() const;  // empty: next to each source
    TTransparencySettings GetTransparency() const;
    bool ShrinkToFit() const;
    bool ZoomToFit() const;
    TStretchFilter ResamplingFilter() const;
    bool SeparateFiles() const;
    bool OneFile() const;
    // "Compress 256x256 images (PNG)": 256x256 images are stored as PNG streams.
    bool CompressLargeImages() const;
    // "Save as cursor (.cur)" and the cursor's hotspot in the source's pixels (-1: the centre).
    bool CursorFile() const;
    // "Save as macOS icon (.icns)" and "Favicon set for a web site".
    bool IcnsFile() const;
    bool FaviconSet() const;
    int HotspotX() const;
    int HotspotY() const;
    bool OverwriteExisting() const;
    bool OriginalFolderChosen() const;
    // Ticks "Put all Incons into one File" when no output kind is ticked.
    void EnsureRunWritesSomething();

    bool AspectLocked() const;
    int SelectedCorner() const;
    // Pictures of the corner buttons: 2k-2 selected and 2k-1 plain for corner k = 1..4.
    const QList<QPixmap>& ImageList1() const { return FImageList1; }

    // What a wizard step lends: the resolution column, the filter with its label and the
    // linear-light option, and the group boxes of transparency, depth and destination.
    TWizardResolutionControls WizardResolutionControls() const;
    QList<QWidget*> WizardFilterControls() const;
    TWizardOptionGroups WizardOptionGroups() const;

    // One-time steps of the main window's first activation.
    void ApplyFirstActivation();

    // Rules between the controls, named after their handlers.
    void CheckBox7Click();
    void JvSpinEdit1PropertiesChange();
    void JvSpinEdit2PropertiesChange();
    void JvImage1StateChanged();
    void Image1Click();
    void Image1MouseUp(QToolButton* Released);
    void UpdateCornerImages();
    void JvOfficeColorButton1Click();

signals:
    void StatusHint(const QString& Text);
    void ApplicationOptionsClicked();
    void ResamplingFilterChanged(int Index);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ConnectControls();
    void SpinChanged(class QSpinBox* Changed, class QSpinBox* Other);
    void BrowseDestination();
    QList<QToolButton*> CornerButtons() const;

    std::unique_ptr<Ui::TIconOptionsPage> ui;
    QList<QPixmap> FImageList1;
    QButtonGroup* FDestinationGroup;
    QButtonGroup* FTransparencyGroup;
};
