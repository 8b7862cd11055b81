/*
 * Builds the icon options page: it draws the corner and padlock pictures, links the controls to
 * each other, and exposes getters that a run reads when it starts. Two dynamic "Tag" properties
 * hold shared state. On Panel1 it is the selected corner (1..4); on JvImage1 it is the aspect lock
 * (0 on, 1 off). The event filter watches both, so a Tag written by a handler or by stored
 * settings redraws the pictures. FImageList1 must be filled before UpdateCornerImages runs, which
 * is why the constructor builds it first.
 */
#include "IconOptionsPage.h"

#include "ColorButton.h"
#include "HintRelay.h"
#include "Skin.h"
#include "engine/Sharpen.h"
#include "ui_IconOptionsPage.h"
#include "util/FileUtils.h"

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Upper bound for the custom width and height. SpinChanged clamps both spin boxes to
// 0..MaxCustomSide.
constexpr int MaxCustomSide = 255;
constexpr int CornerPictureSize = 24;
constexpr qreal PictureScale = 2.0;  // pictures are drawn at twice their size for high DPI

// Returns a transparent canvas of the given logical size, backed by PictureScale times as many
// pixels. A 24x24 request gives a 48x48 pixmap with device pixel ratio 2, so painters still draw
// in 24x24 coordinates. The fill is needed because a new pixmap's contents are undefined.
QPixmap NewPicture(QSize Size) {
    QPixmap pixmap(Size * PictureScale);
    pixmap.setDevicePixelRatio(PictureScale);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A picture frame with one marked corner (1 left top, 2 right top, 3 left bottom,
// 4 right bottom); the selected form is drawn in the accent colour.
QPixmap CornerPicture(int Corner, bool Selected) {
    QPixmap pixmap = NewPicture({CornerPictureSize, CornerPictureSize});
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor frame = Selected ? Skin::Accent : QColor(0x9a, 0xa6, 0xb8);
    // The frame is inset half a pixel from whole coordinates, so the one-pixel pen is not split
    // across two pixel rows.
    const QRectF box(2.5, 2.5, CornerPictureSize - 5, CornerPictureSize - 5);
    p.setPen(QPen(frame, 1));
    p.setBrush(Selected ? QColor(0xe8, 0xf0, 0xfd) : QColor(0xf4, 0xf6, 0xf9));
    p.drawRoundedRect(box, 3, 3);
    const qreal cell = 7;
    // Corners 1 and 3 sit on the left and corners 1 and 2 on the top. For corner 4 the 7-unit cell
    // starts at box.right() - 7 and box.bottom() - 7, flush with the lower right edge.
    const qreal left = Corner == 1 || Corner == 3 ? box.left() : box.right() - cell;
    const qreal top = Corner <= 2 ? box.top() : box.bottom() - cell;
    p.setPen(QPen(Selected ? Skin::AccentDark : frame, 1));
    p.setBrush(Selected ? Skin::Accent : Qt::white);
    p.drawRect(QRectF(left, top, cell, cell));
    return pixmap;
}

// The aspect lock beside the two spin edits: a bracket joining them with a padlock,
// closed when the lock is on.
QPixmap LockPicture(bool Locked, QSize Size) {
    QPixmap pixmap = NewPicture(Size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = Locked ? Skin::Accent : QColor(0x9a, 0xa6, 0xb8);
    // The bracket is two L-shaped strokes. One runs from the top edge and one from the bottom edge
    // to the middle column, with a gap around the padlock drawn at mid.
    const qreal w = Size.width(), h = Size.height(), mid = h / 2;
    p.setPen(QPen(color, 1.5));
    p.drawLine(QPointF(2, 4), QPointF(w / 2, 4));
    p.drawLine(QPointF(w / 2, 4), QPointF(w / 2, mid - 8));
    p.drawLine(QPointF(2, h - 4), QPointF(w / 2, h - 4));
    p.drawLine(QPointF(w / 2, h - 4), QPointF(w / 2, mid + 7));
    const QRectF body(w / 2 - 5, mid - 1, 10, 8);
    QPainterPath shackle;
    // When unlocked, the shackle is raised by 3 and its right leg ends above the body, so the lock
    // reads as open.
    const qreal lift = Locked ? 0 : 3;
    shackle.moveTo(body.left() + 2, body.top() - lift);
    shackle.lineTo(body.left() + 2, body.top() - 4 - lift);
    shackle.arcTo(QRectF(body.left() + 2, body.top() - 7 - lift, 6, 6), 180, -180);
    shackle.lineTo(body.right() - 2, Locked ? body.top() : body.top() - 5);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(body, 1.5, 1.5);
    return pixmap;
}

}  // namespace

TIconOptionsPage::TIconOptionsPage(QWidget* Parent) : QWidget(Parent), ui(std::make_unique<Ui::TIconOptionsPage>()) {
    ui->setupUi(this);
    // Pictures are appended as selected then plain for corners 1 to 4. UpdateCornerImages picks
    // from this list by that order.
    for (int k = 1; k <= 4; ++k) FImageList1 << CornerPicture(k, true) << CornerPicture(k, false);

    QIcon lock;
    // The Off state (unchecked) shows the closed lock and On shows the open one, matching
    // JvImage1StateChanged where checked means unlocked. The Disabled entries keep the same
    // pictures when custom size is off, instead of a style-generated greyed pixmap.
    lock.addPixmap(LockPicture(true, ui->JvImage1->iconSize()), QIcon::Normal, QIcon::Off);
    lock.addPixmap(LockPicture(false, ui->JvImage1->iconSize()), QIcon::Normal, QIcon::On);
    lock.addPixmap(LockPicture(true, ui->JvImage1->iconSize()), QIcon::Disabled, QIcon::Off);
    lock.addPixmap(LockPicture(false, ui->JvImage1->iconSize()), QIcon::Disabled, QIcon::On);
    ui->JvImage1->setIcon(lock);

    // Picture-only controls have no caption a screen reader could read; the spin boxes
    // would otherwise be read by their group's title.
    ui->JvImage1->setAccessibleName(QStringLiteral("Preserve Aspect Ratio"));
    ui->Image1->setAccessibleName(QStringLiteral("Left Top Pixel"));
    ui->Image2->setAccessibleName(QStringLiteral("Right Top Pixel"));
    ui->Image3->setAccessibleName(QStringLiteral("Left Bottom Pixel"));
    ui->Image4->setAccessibleName(QStringLiteral("Right Bottom Pixel"));
    ui->JvSpinEdit1->setAccessibleName(QStringLiteral("Width"));
    ui->JvSpinEdit2->setAccessibleName(QStringLiteral("Height"));
    // Buddies let each label's mnemonic move focus to its spin box.
    ui->Label1->setBuddy(ui->JvSpinEdit1);
    ui->Label2->setBuddy(ui->JvSpinEdit2);

    // Button groups rather than sibling exclusivity: the wizard may move the buttons.
    FDestinationGroup = new QButtonGroup(this);
    FDestinationGroup->addButton(ui->RadioButton1);
    FDestinationGroup->addButton(ui->RadioButton2);
    FTransparencyGroup = new QButtonGroup(this);
    FTransparencyGroup->addButton(ui->RadioButton3);
    FTransparencyGroup->addButton(ui->RadioButton4);
    FTransparencyGroup->addButton(ui->RadioButton5);

    // Starts with the default folder. GetOutputDir only uses it when RadioButton1 (original
    // folder) is not checked.
    ui->JvDirectoryEdit1->setText(DefaultOutputFolder());
    QAction* browse =
        ui->JvDirectoryEdit1->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, &TIconOptionsPage::BrowseDestination);

    // The page and its panels clear the hint panel.
    for (QWidget* panel : findChildren<QGroupBox*>()) panel->setProperty("hint", QString());
    ui->Panel1->setProperty("hint", QString());
    setProperty("hint", QString());
    auto* hints = new THintRelay(this);
    hints->WatchHints(this);
    // The relay's hints are forwarded unchanged as this page's own StatusHint signal.
    connect(hints, &THintRelay::StatusHint, this, &TIconOptionsPage::StatusHint);

    // Connections come first, then the pictures and the enabled state are brought in line with the
    // controls' initial values.
    ConnectControls();
    UpdateCornerImages();
    CheckBox7Click();
}

TIconOptionsPage::~TIconOptionsPage() = default;

QString TIconOptionsPage::DefaultOutputFolder() {
    return QString::fromStdString(AddTrailingBackslash(GetWritableAppFolder() + "Output"));
}

void TIconOptionsPage::ConnectControls() {
    connect(ui->CheckBox7, &QCheckBox::toggled, this, &TIconOptionsPage::CheckBox7Click);
    connect(ui->JvSpinEdit1, &QSpinBox::valueChanged, this, &TIconOptionsPage::JvSpinEdit1PropertiesChange);
    connect(ui->JvSpinEdit2, &QSpinBox::valueChanged, this, &TIconOptionsPage::JvSpinEdit2PropertiesChange);
    connect(ui->JvImage1, &QToolButton::toggled, this, &TIconOptionsPage::JvImage1StateChanged);
    // The PNG option for the large size can only be changed while the large size itself is ticked.
    connect(ui->CheckBox256, &QCheckBox::toggled, ui->CheckBoxPng256, &QWidget::setEnabled);
    // The hotspot label and both coordinates are enabled only while cursor output is ticked.
    for (QWidget* Hotspot : {static_cast<QWidget*>(ui->HotspotLabel), static_cast<QWidget*>(ui->HotspotXSpin),
                             static_cast<QWidget*>(ui->HotspotYSpin)})
        connect(ui->CheckBoxCursor, &QCheckBox::toggled, Hotspot, &QWidget::setEnabled);
    for (QToolButton* corner : CornerButtons()) {
        // Clicking a corner first selects corner transparency (RadioButton5), then stores the
        // corner. Storing it in Panel1's Tag triggers the picture update through the event filter.
        connect(corner, &QToolButton::clicked, this, [this, corner] {
            Image1Click();
            Image1MouseUp(corner);
        });
    }
    // The filters catch "Tag" changes on both widgets and left clicks on the panel; see
    // eventFilter.
    ui->Panel1->installEventFilter(this);
    ui->JvImage1->installEventFilter(this);
    // Both picking a colour and clicking the button itself select colour transparency
    // (RadioButton4).
    connect(ui->JvOfficeColorButton1, &TColorButton::ColorChosen, this, &TIconOptionsPage::JvOfficeColorButton1Click);
    connect(ui->JvOfficeColorButton1, &QToolButton::clicked, this, &TIconOptionsPage::JvOfficeColorButton1Click);
    connect(ui->cxComboBox1, &QComboBox::currentIndexChanged, this, &TIconOptionsPage::ResamplingFilterChanged);
    connect(ui->AdvGlowButton20, &QPushButton::clicked, this, &TIconOptionsPage::ApplicationOptionsClicked);
}

QList<QToolButton*> TIconOptionsPage::CornerButtons() const { return {ui->Image1, ui->Image2, ui->Image3, ui->Image4}; }

// Sizes come in a fixed order: the source size, the large size, the classic sizes from 64 down to
// 16, then the custom size. With 32 and a custom 40x30 ticked, the result is [32x32, 40x30].
TSizeArray TIconOptionsPage::GetSizeList() const {
    TSizeArray sizes;
    if (ui->CheckBox1->isChecked()) sizes.push_back({SourceSizeWidth, SourceSizeWidth});
    if (ui->CheckBox256->isChecked()) sizes.push_back({LargeIconSide, LargeIconSide});
    const std::pair<QCheckBox*, int> fixed[] = {
        {ui->CheckBox6, 64}, {ui->CheckBox5, 48}, {ui->CheckBox4, 32}, {ui->CheckBox3, 24}, {ui->CheckBox2, 16}};
    for (const auto& [box, side] : fixed)
        if (box->isChecked()) sizes.push_back({side, side});
    if (ui->CheckBox7->isChecked()) sizes.push_back({ui->JvSpinEdit1->value(), ui->JvSpinEdit2->value()});
    if (sizes.empty()) sizes.push_back({64, 64});
    return sizes;
}

// Collects the depth of every ticked box into a set. With nothing ticked the set is empty; no
// default is added here.
TDstPixels TIconOptionsPage::GetColorDepths() const {
    const std::pair<QCheckBox*, TDstPixel> boxes[] = {
        {ui->cxCheckBox1, dpAsItIs}, {ui->cxCheckBox2, dp1bit},  {ui->cxCheckBox7, dp4bit}, {ui->cxCheckBox8, dpGray},
        {ui->cxCheckBox3, dp8bit},   {ui->cxCheckBox5, dp24bit}, {ui->cxCheckBox6, dp32bit}};
    TDstPixels depths;
    for (const auto& [box, depth] : boxes)
        if (box->isChecked()) depths.Include(depth);
    return depths;
}

bool TIconOptionsPage::GetSoftAlpha() const { return ui->cxCheckBoxSoftAlpha->isChecked(); }
bool TIconOptionsPage::LinearLight() const { return ui->cxCheckBoxLinear->isChecked(); }
double TIconOptionsPage::SharpenAmount() const { return ui->cxCheckBoxSharpen->isChecked() ? DefaultSharpenAmount : 0; }

std::string TIconOptionsPage::GetOutputDir() const {
    // An empty string stands for writing next to each source file. Otherwise the edit's text gets
    // a trailing separator.
    if (ui->RadioButton1->isChecked()) return {};
    return AddTrailingBackslash(ui->JvDirectoryEdit1->text().toStdString());
}

TTransparencySettings TIconOptionsPage::GetTransparency() const {
    TTransparencySettings settings;  // tmFixedColor with colour 0
    // Without any matching branch, the defaults stay in place.
    if (ui->RadioButton3->isChecked()) {
        settings.Mode = tmAsIs;
    } else if (ui->RadioButton4->isChecked()) {
        // A chosen colour keeps the default fixed-colour mode and only sets the colour. The alpha
        // of the QColor is dropped.
        switch (ui->JvOfficeColorButton1->Choice()) {
        // "No Color" and "Automatic" name no colour: no pixel is keyed, only alpha counts.
        case TColorButton::chNoColor:
        case TColorButton::chAutomatic: settings.Mode = tmNone; break;
        case TColorButton::chColor: {
            const QColor c = ui->JvOfficeColorButton1->SelectedColor();
            settings.Color = RGBToColor(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
            break;
        }
        }
    } else if (ui->RadioButton5->isChecked()) {
        const TTransparencyMode corners[] = {tmLeftTop, tmRightTop, tmLeftBottom, tmRightBottom};
        const int corner = SelectedCorner();
        // Corner k maps to corners[k - 1], so corner 3 gives tmLeftBottom. With no corner stored
        // (0), the default settings stay.
        if (corner >= 1 && corner <= 4) settings.Mode = corners[corner - 1];
    }
    return settings;
}

bool TIconOptionsPage::ShrinkToFit() const { return ui->CheckBox10->isChecked(); }
bool TIconOptionsPage::ZoomToFit() const { return ui->CheckBox11->isChecked(); }

TStretchFilter TIconOptionsPage::ResamplingFilter() const {
    const int index = ui->cxComboBox1->currentIndex();
    // Relies on the combo's items being in the order of TStretchFilter. Any index outside
    // sfBox..sfMitchell, including -1 for an empty combo, yields sfNONE.
    return index >= sfBox && index <= sfMitchell ? TStretchFilter(index) : sfNONE;
}

bool TIconOptionsPage::SeparateFiles() const { return ui->CheckBox8->isChecked(); }
bool TIconOptionsPage::OneFile() const { return ui->cxCheckBox4->isChecked(); }
bool TIconOptionsPage::CompressLargeImages() const { return ui->CheckBoxPng256->isChecked(); }
bool TIconOptionsPage::CursorFile() const { return ui->CheckBoxCursor->isChecked(); }
bool TIconOptionsPage::IcnsFile() const { return ui->CheckBoxIcns->isChecked(); }
bool TIconOptionsPage::FaviconSet() const { return ui->CheckBoxFavicon->isChecked(); }
int TIconOptionsPage::HotspotX() const { return ui->HotspotXSpin->value(); }
int TIconOptionsPage::HotspotY() const { return ui->HotspotYSpin->value(); }
bool TIconOptionsPage::OverwriteExisting() const { return ui->CheckBox9->isChecked(); }
bool TIconOptionsPage::OriginalFolderChosen() const { return ui->RadioButton1->isChecked(); }

void TIconOptionsPage::EnsureRunWritesSomething() {
    // If none of the five output kinds is ticked, one-file output is ticked so the run still
    // produces output.
    if (!ui->cxCheckBox4->isChecked() && !ui->CheckBox8->isChecked() && !ui->CheckBoxCursor->isChecked() &&
        !ui->CheckBoxIcns->isChecked() && !ui->CheckBoxFavicon->isChecked())
        ui->cxCheckBox4->setChecked(true);
}

// A missing Tag reads as 0, so the lock counts as on until the property is set to 1.
bool TIconOptionsPage::AspectLocked() const { return ui->JvImage1->property("Tag").toInt() == 0; }
// A missing Tag reads as 0, meaning no corner is selected: all four pictures are drawn plain and
// GetTransparency ignores the corner.
int TIconOptionsPage::SelectedCorner() const { return ui->Panel1->property("Tag").toInt(); }

void TIconOptionsPage::ApplyFirstActivation() {
    UpdateCornerImages();
    // Stored settings may hold unequal sides together with a locked aspect. The height is made to
    // follow the width.
    if (AspectLocked() && ui->JvSpinEdit2->value() != ui->JvSpinEdit1->value())
        ui->JvSpinEdit2->setValue(ui->JvSpinEdit1->value());
    CheckBox7Click();
}

void TIconOptionsPage::CheckBox7Click() {
    // The labels, the lock and both spin boxes are usable only while the custom size is ticked.
    const bool custom = ui->CheckBox7->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->Label1, ui->Label2, ui->JvImage1, ui->JvSpinEdit1, ui->JvSpinEdit2})
        w->setEnabled(custom);
}

void TIconOptionsPage::SpinChanged(QSpinBox* Changed, QSpinBox* Other) {
    const int value = Changed->value();
    // Keeps values in 0..MaxCustomSide even when a spin box allows more. For example, 300 becomes
    // 255.
    const int clamped = std::clamp(value, 0, MaxCustomSide);
    if (clamped != value) {
        // Setting the value fires valueChanged again, so the lock is applied in that nested call,
        // not here.
        Changed->setValue(clamped);  // re-enters with the clamped value, which applies the lock
        return;
    }
    // Setting the other box runs its own handler. That handler finds both values equal and stops,
    // which ends the chain. Width 40 with the lock on thus sets the height to 40 exactly once.
    if (AspectLocked() && Other->value() != value) Other->setValue(value);
}

void TIconOptionsPage::JvSpinEdit1PropertiesChange() { SpinChanged(ui->JvSpinEdit1, ui->JvSpinEdit2); }
void TIconOptionsPage::JvSpinEdit2PropertiesChange() { SpinChanged(ui->JvSpinEdit2, ui->JvSpinEdit1); }

void TIconOptionsPage::JvImage1StateChanged() {
    // The clicked (checked) picture means the lock is off.
    const bool locked = !ui->JvImage1->isChecked();
    // Writing Tag triggers the event filter, which sets the same checked state under a signal
    // blocker, so this handler is not entered again.
    ui->JvImage1->setProperty("Tag", locked ? 0 : 1);
    // Turning the lock back on immediately makes the height equal to the width.
    if (locked && ui->JvSpinEdit2->value() != ui->JvSpinEdit1->value())
        ui->JvSpinEdit2->setValue(ui->JvSpinEdit1->value());
}

void TIconOptionsPage::Image1Click() { ui->RadioButton5->setChecked(true); }

void TIconOptionsPage::Image1MouseUp(QToolButton* Released) {
    const int previous = SelectedCorner();
    // Copies the released button's own Tag into Panel1. The redraws below make the old and the new
    // corner repaint.
    ui->Panel1->setProperty("Tag", Released->property("Tag").toInt());  // updates the pictures
    Released->update();
    if (previous >= 1 && previous <= 4) CornerButtons()[previous - 1]->update();
    ui->Image1->update();
}

void TIconOptionsPage::UpdateCornerImages() {
    const int selected = SelectedCorner();
    const QList<QToolButton*> corners = CornerButtons();
    for (int k = 1; k <= 4; ++k) {
        // The selected corner k takes picture 2k-2 and the others take 2k-1. With corner 2
        // selected, the indexes are 1, 2, 5 and 7 for corners 1 to 4.
        const int index = k == selected ? 2 * k - 2 : 2 * k - 1;
        corners[k - 1]->setIcon(QIcon(FImageList1[index]));
        // The chosen index is also kept as the button's "ImageIndex" property.
        corners[k - 1]->setProperty("ImageIndex", index);
    }
}

void TIconOptionsPage::JvOfficeColorButton1Click() { ui->RadioButton4->setChecked(true); }

void TIconOptionsPage::BrowseDestination() {
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), ui->JvDirectoryEdit1->text());
    // A cancelled dialog returns an empty string and leaves the folder and the radio buttons
    // unchanged.
    if (folder.isEmpty()) return;
    // The path is stored with native separators and a trailing separator, and the folder
    // destination is selected.
    ui->JvDirectoryEdit1->setText(
        QString::fromStdString(AddTrailingBackslash(QDir::toNativeSeparators(folder).toStdString())));
    ui->RadioButton2->setChecked(true);
}

bool TIconOptionsPage::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::DynamicPropertyChange:
        if (static_cast<QDynamicPropertyChangeEvent*>(Event)->propertyName() == "Tag") {
            // Stored values arrive through the property: keep the pictures in step.
            if (Watched == ui->Panel1) {
                UpdateCornerImages();
            } else if (Watched == ui->JvImage1) {
                // Blocking signals keeps the toggled handler from writing Tag back while it is
                // being read.
                const QSignalBlocker block(ui->JvImage1);
                ui->JvImage1->setChecked(!AspectLocked());
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        // A left click anywhere on the corner panel selects corner transparency, even between the
        // buttons.
        if (Watched == ui->Panel1 && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) Image1Click();
        break;
    default: break;
    }
    // Events are never consumed here; the base filter decides.
    return QWidget::eventFilter(Watched, Event);
}

TWizardResolutionControls TIconOptionsPage::WizardResolutionControls() const {
    // The order of each list is the order in which the wizard borrows the controls.
    return {{ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4, ui->CheckBox5, ui->CheckBox6, ui->CheckBox256,
             ui->CheckBoxPng256},
            {ui->CheckBox7, ui->Label1, ui->Label2, ui->JvSpinEdit1, ui->JvSpinEdit2, ui->CheckBox10, ui->CheckBox11}};
}

QList<QWidget*> TIconOptionsPage::WizardFilterControls() const {
    // The filter label comes before its combo box, followed by the linear-light and sharpen
    // options.
    return {ui->Label13, ui->cxComboBox1, ui->cxCheckBoxLinear, ui->cxCheckBoxSharpen};
}

TWizardOptionGroups TIconOptionsPage::WizardOptionGroups() const {
    return {ui->JvGroupBox3, ui->JvGroupBox4, ui->JvGroupBox1};
}
