// Stored options: written to the settings file on close, read back at show.
#include "FormStorage.h"
#include "IconOptionsPage.h"
#include "fTessora.h"
#include "online/kbsAds.h"

#include "ManualFadeClock.h"
#include "QtTestMain.h"
#include "SettingsSandbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// These tests use their own application name, so they do not share a settings file with the
// restart test below, which uses Tessora.
const QString Organization = QStringLiteral("Kestrelbay");
const QString Application = QStringLiteral("TessoraStorageTest");

// The main window's tree as far as the storage sees it: the options page and the preview
// button of the queue page.
struct TWindow {
    TWindow() {
        auto* layout = new QVBoxLayout(&Root);
        layout->addWidget(Page);
        Preview->setObjectName(QStringLiteral("AdvGlowButton12"));
        Preview->setCheckable(true);
        layout->addWidget(Preview);
    }
    // Looks a control up by object name anywhere under Root, the names the stored values are keyed
    // by.
    template <class T> T* Control(const char* Name) { return Root.findChild<T*>(QString::fromLatin1(Name)); }
    QWidget Root;
    TIconOptionsPage* Page = new TIconOptionsPage(&Root);
    QPushButton* Preview = new QPushButton(&Root);
};

class FormStorage : public ::testing::Test {
protected:
    // Each test starts from the fresh settings file FreshSettingsFile gives, whose name FileText
    // later reads.
    void SetUp() override { FileName = FreshSettingsFile(Organization, Application); }

    QString FileText() {
        QFile file(FileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
    // Writes straight into the Form2 group, bypassing TFormStorage, to plant values it would never
    // write.
    void WriteRaw(const QString& Name, const QVariant& Value) {
        QSettings raw(Organization, Application);
        raw.setValue(QStringLiteral("Form2/") + Name, Value);
    }

    QString FileName;
};

TEST_F(FormStorage, WrittenValuesComeBackFromTheFile) {
    {
        // This window and its storage go out of scope at the closing brace, before the file is
        // read.
        TWindow window;
        window.Control<QCheckBox>("CheckBox1")->setChecked(true);
        window.Control<QCheckBox>("CheckBox5")->setChecked(false);
        window.Control<QCheckBox>("cxCheckBox8")->setChecked(true);
        window.Control<QRadioButton>("RadioButton1")->setChecked(true);
        window.Control<QRadioButton>("RadioButton3")->setChecked(true);
        window.Control<QComboBox>("cxComboBox1")->setCurrentIndex(2);
        // The comma and spaces in the folder must survive the round trip unchanged.
        window.Control<QLineEdit>("JvDirectoryEdit1")->setText(QStringLiteral("/srv/icons, new/"));
        window.Control<QWidget>("Panel1")->setProperty("Tag", 3);
        window.Control<QWidget>("JvImage1")->setProperty("Tag", 1);
        window.Control<QCheckBox>("CheckBox7")->setChecked(true);
        window.Control<QCheckBox>("CheckBox256")->setChecked(true);
        window.Control<QCheckBox>("CheckBoxPng256")->setChecked(true);
        window.Control<QCheckBox>("CheckBoxCursor")->setChecked(true);
        window.Control<QCheckBox>("CheckBoxIcns")->setChecked(true);
        window.Control<QCheckBox>("CheckBoxFavicon")->setChecked(true);
        window.Control<QSpinBox>("HotspotYSpin")->setValue(7);
        window.Control<QSpinBox>("JvSpinEdit1")->setValue(100);
        window.Preview->setChecked(true);
        TFormStorage storage(Organization, Application);
        storage.Write(&window.Root);
    }

    const QString text = FileText();
    EXPECT_TRUE(text.contains(QStringLiteral("[Form2]")));
    // HotspotXSpin_Value=-1 appears though that spin box was never touched, so values left at
    // their starting value are written too.
    for (const char* line : {"CheckBox1_Checked=TRUE", "CheckBox5_Checked=FALSE", "AdvGlowButton12_Down=TRUE",
                             "cxComboBox1_ItemIndex=2", "Panel1_Tag=3", "JvImage1_Tag=1", "CheckBox256_Checked=TRUE",
                             "CheckBoxPng256_Checked=TRUE", "CheckBoxCursor_Checked=TRUE", "HotspotXSpin_Value=-1",
                             "HotspotYSpin_Value=7", "CheckBoxIcns_Checked=TRUE", "CheckBoxFavicon_Checked=TRUE"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(text.contains(QLatin1String("JvSpinEdit"))) << "the custom size is not stored";

    TWindow window;
    TFormStorage(Organization, Application).Read(&window.Root);
    EXPECT_TRUE(window.Control<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(window.Control<QCheckBox>("CheckBox5")->isChecked());
    EXPECT_TRUE(window.Control<QCheckBox>("cxCheckBox8")->isChecked());
    EXPECT_TRUE(window.Control<QRadioButton>("RadioButton1")->isChecked());
    EXPECT_FALSE(window.Control<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_TRUE(window.Control<QRadioButton>("RadioButton3")->isChecked());
    EXPECT_EQ(window.Control<QComboBox>("cxComboBox1")->currentIndex(), 2);
    EXPECT_EQ(window.Control<QLineEdit>("JvDirectoryEdit1")->text(), "/srv/icons, new/");
    // Panel1's Tag is read back as the selected corner, here 3.
    EXPECT_EQ(window.Page->SelectedCorner(), 3);
    EXPECT_EQ(window.Control<QWidget>("Image3")->property("ImageIndex").toInt(), 4);
    // JvImage1 stored with Tag 1 reads back as an unlocked aspect.
    EXPECT_FALSE(window.Page->AspectLocked());
    EXPECT_TRUE(window.Preview->isChecked());
    EXPECT_TRUE(window.Control<QCheckBox>("CheckBox256")->isChecked());
    EXPECT_TRUE(window.Page->CompressLargeImages());
    EXPECT_TRUE(window.Page->CursorFile());
    EXPECT_EQ(window.Page->HotspotX(), -1);
    EXPECT_EQ(window.Page->HotspotY(), 7);
    // Not stored, so the fresh window's 64 remains.
    EXPECT_EQ(window.Control<QSpinBox>("JvSpinEdit1")->value(), 64);
}

// Each planted value is either unreadable or in a form the reader must accept; an unreadable one
// leaves the control at the value the fresh window gave it.
TEST_F(FormStorage, UnreadableValuesLeaveTheControls) {
    WriteRaw(QStringLiteral("CheckBox2_Checked"), QStringLiteral("maybe"));
    WriteRaw(QStringLiteral("CheckBox1_Checked"), QStringLiteral("yes"));
    WriteRaw(QStringLiteral("CheckBox3_Checked"), QStringLiteral("n"));
    WriteRaw(QStringLiteral("cxComboBox1_ItemIndex"), QStringLiteral("abc"));
    WriteRaw(QStringLiteral("Panel1_Tag"), QStringLiteral("left"));
    WriteRaw(QStringLiteral("JvDirectoryEdit1_Text"), QString(40000, QLatin1Char('x')));

    TWindow window;
    const QString folder = window.Control<QLineEdit>("JvDirectoryEdit1")->text();
    TFormStorage(Organization, Application).Read(&window.Root);
    // "maybe" is refused, so CheckBox2 keeps its starting tick.
    EXPECT_TRUE(window.Control<QCheckBox>("CheckBox2")->isChecked());
    // "yes" and "n" are accepted tick texts, as TickTexts below also shows.
    EXPECT_TRUE(window.Control<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(window.Control<QCheckBox>("CheckBox3")->isChecked());
    // "abc" is no index, so the combo box keeps 6.
    EXPECT_EQ(window.Control<QComboBox>("cxComboBox1")->currentIndex(), 6);
    EXPECT_EQ(window.Page->SelectedCorner(), 1);
    // A 40000-character folder text is refused and the edit keeps its text.
    EXPECT_EQ(window.Control<QLineEdit>("JvDirectoryEdit1")->text(), folder);

    // A number out of the combo box's range is refused too.
    WriteRaw(QStringLiteral("cxComboBox1_ItemIndex"), 99);
    TFormStorage(Organization, Application).Read(&window.Root);
    EXPECT_EQ(window.Control<QComboBox>("cxComboBox1")->currentIndex(), 6);
}

TEST_F(FormStorage, TickTexts) {
    // -1 marks a text ParseTick refuses: case does not matter and y or n count, while "1", empty
    // text and "yess" are refused.
    const std::pair<const char*, int> cases[] = {{"TRUE", 1}, {"true", 1}, {"Yes", 1}, {"y", 1}, {"FALSE", 0},
                                                 {"no", 0},   {"N", 0},    {"1", -1},  {"", -1}, {"yess", -1}};
    for (const auto& [text, expected] : cases) {
        bool value = false;
        const bool read = TFormStorage::ParseTick(QString::fromLatin1(text), value);
        EXPECT_EQ(read ? int(value) : -1, expected) << text;
    }
}

TEST_F(FormStorage, LanguageID) {
    TFormStorage storage(Organization, Application);
    EXPECT_EQ(storage.ReadLanguageID(), -1);
    storage.WriteLanguageID(1031);
    EXPECT_TRUE(FileText().contains(QLatin1String("LanguageID=1031")));  // on disk at once
    EXPECT_EQ(storage.ReadLanguageID(), 1031);
    WriteRaw(QStringLiteral("LanguageID"), QStringLiteral("German"));
    // A value that is no number, or 70000, reads as -1 just like an absent one.
    EXPECT_EQ(storage.ReadLanguageID(), -1);
    WriteRaw(QStringLiteral("LanguageID"), 70000);
    EXPECT_EQ(storage.ReadLanguageID(), -1);
}

TEST_F(FormStorage, WindowPlacement) {
    QWidget window;
    window.setGeometry(40, 50, 300, 200);
    TFormStorage storage(Organization, Application);
    // Nothing stored yet, so ReadPlacement reports false.
    EXPECT_FALSE(storage.ReadPlacement(&window));
    storage.WritePlacement(&window);
    QWidget other;
    EXPECT_TRUE(storage.ReadPlacement(&other));
    // The stored size comes back on a different widget.
    EXPECT_EQ(other.size(), QSize(300, 200));

    // Bytes that do not decode as a placement make ReadPlacement return false.
    WriteRaw(QStringLiteral("FormPlacement"), QByteArray("\x01\xd9\xd0\xcb garbage", 12));
    EXPECT_FALSE(storage.ReadPlacement(&other));
}

// A stored value as the control shows it.
QString Shown(QWidget* Control, const char* Property) {
    const QString Kind = QString::fromLatin1(Property);
    if (Kind == QLatin1String("Checked") || Kind == QLatin1String("Down"))
        return qobject_cast<QAbstractButton*>(Control)->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (Kind == QLatin1String("ItemIndex")) return QString::number(qobject_cast<QComboBox*>(Control)->currentIndex());
    if (Kind == QLatin1String("Text")) return qobject_cast<QLineEdit*>(Control)->text();
    if (Kind == QLatin1String("Value")) return QString::number(qobject_cast<QSpinBox*>(Control)->value());
    // Any other property is a Tag, shown as its integer.
    return QString::number(Control->property("Tag").toInt());
}

// One entry per stored property, keyed by its value name, with "<no control>" where the form has
// no control of that name; comparing two such maps compares every stored option at once.
QMap<QString, QString> ShownOptions(const TTessoraMainForm& Form) {
    QMap<QString, QString> Values;
    for (const TStoredProperty& p : TFormStorage::StoredProperties()) {
        QWidget* Control = Form.StoredControls().value(QString::fromLatin1(p.Control));
        Values.insert(p.ValueName(), Control ? Shown(Control, p.Property) : QStringLiteral("<no control>"));
    }
    return Values;
}

// A fresh home folder, every option changed, the window closed with the update page's proxy
// panel and the advertisement in place (they reuse names of stored controls), a restart:
// every option is back. Twice, so that each choice of each radio group is stored once.
TEST(MainWindowRestart, EveryStoredOptionComesBack) {
    const QString File = FreshSettingsFile(QStringLiteral("Kestrelbay"), QStringLiteral("Tessora"));
    // A manual fade clock, handed to each form, so its fades do not wait on real time.
    TManualFadeClock Clock;
    struct TRound {
        const char* Destination;
        const char* Corner;
        const char* Transparency;
        int Filter;
        const char* Folder;
        int PictureLimit;
        int HotspotX, HotspotY;
    };
    // Round two gives the destination radio, corner, filter, folder, picture limit and hotspot
    // other values than round one, and leaves the transparency choice alone.
    const TRound Rounds[] = {{"RadioButton1", "Image4", "RadioButton4", 2, "/srv/icons/", 200, 3, 40},
                             {"RadioButton2", "Image2", nullptr, 5, "/srv/other icons/", 7, -1, 0}};
    // Empty in the first round; later it holds what the previous round left, which the next start
    // must show.
    QMap<QString, QString> Before;
    for (const TRound& Round : Rounds) {
        SCOPED_TRACE(Round.Destination);
        QMap<QString, QString> Left;
        {
            TTessoraMainForm Form;
            Form.SetFadeClock(Clock.Clock());
            Form.findChild<QCheckBox*>(QStringLiteral("HTMLCheckBox1"))->click();  // no ad request
            Form.show();
            Form.FormActivate();
            ASSERT_NE(Form.AdForm(), nullptr);
            ASSERT_NE(Form.findChild<QWidget*>(QStringLiteral("UpdateProxyForm")), nullptr);
            const QMap<QString, QString> Shown = ShownOptions(Form);
            ASSERT_FALSE(Shown.values().contains(QStringLiteral("<no control>")));
            if (!Before.isEmpty()) {
                EXPECT_EQ(Shown, Before);
            }

            const auto Button = [&Form](const char* Name) {
                return qobject_cast<QAbstractButton*>(Form.StoredControls().value(QString::fromLatin1(Name)).data());
            };
            // After a restart the lock picture shows its normal state whatever the stored lock, so
            // the first click may keep the lock; it takes clicks only while "Custom" is ticked.
            const int Lock = Button("JvImage1")->property("Tag").toInt();
            const auto ToggleLock = [&] {
                // At most two clicks, stopping as soon as the lock's Tag differs from the value it
                // had before any click.
                for (int Clicks = 0; Clicks < 2 && Button("JvImage1")->property("Tag").toInt() == Lock; ++Clicks)
                    Button("JvImage1")->click();
            };
            // Clicked before the check boxes, while "Custom" is still ticked; the call after them
            // clicks only if this one left the lock unchanged.
            ToggleLock();
            // Forward, then backward: a box enabled by the one before it ("Compress 256x256
            // images" by "256x256") changes in both rounds.
            std::vector<TStoredProperty> Order = TFormStorage::StoredProperties();
            // True only for the second round, so that round clicks the boxes in reverse order.
            if (&Round != Rounds) std::reverse(Order.begin(), Order.end());
            // Each check box among the stored properties is clicked once, flipping it.
            for (const TStoredProperty& p : Order)
                if (auto* Box = qobject_cast<QCheckBox*>(Button(p.Control))) Box->click();
            ToggleLock();
            Button("AdvGlowButton12")->click();
            Button(Round.Destination)->click();
            QTest::mouseClick(Form.findChild<QToolButton*>(QString::fromLatin1(Round.Corner)), Qt::LeftButton);
            if (Round.Transparency) Button(Round.Transparency)->click();
            qobject_cast<QComboBox*>(Form.StoredControls().value(QStringLiteral("cxComboBox1")))
                ->setCurrentIndex(Round.Filter);
            qobject_cast<QLineEdit*>(Form.StoredControls().value(QStringLiteral("JvDirectoryEdit1")))
                ->setText(QString::fromLatin1(Round.Folder));
            qobject_cast<QSpinBox*>(Form.StoredControls().value(QStringLiteral("MaxPixelsSpin")))
                ->setValue(Round.PictureLimit);
            qobject_cast<QSpinBox*>(Form.StoredControls().value(QStringLiteral("HotspotXSpin")))
                ->setValue(Round.HotspotX);
            qobject_cast<QSpinBox*>(Form.StoredControls().value(QStringLiteral("HotspotYSpin")))
                ->setValue(Round.HotspotY);
            Left = ShownOptions(Form);
            // Radio buttons are left out, since in each group only the chosen one is clicked and
            // the others may keep their state.
            for (auto It = Left.cbegin(); It != Left.cend(); ++It) {
                if (!It.key().startsWith(QLatin1String("RadioButton"))) {
                    EXPECT_NE(It.value(), Shown.value(It.key())) << It.key().toStdString();
                }
            }
            // The close writes the options, so the next form, built from the same file, must show
            // Left.
            Form.close();
        }
        // As after a restart: a new form reads the file when shown.
        TTessoraMainForm Form;
        Form.SetFadeClock(Clock.Clock());
        Form.show();
        EXPECT_EQ(ShownOptions(Form), Left);
        Form.close();
        Before = Left;
    }
    // Round two's choices are what remain: RadioButton2 from its destination, and the corner
    // Image2 stored as Panel1_Tag 2.
    EXPECT_EQ(Before.value(QStringLiteral("RadioButton2_Checked")), "TRUE");
    EXPECT_EQ(Before.value(QStringLiteral("RadioButton5_Checked")), "TRUE");
    EXPECT_EQ(Before.value(QStringLiteral("Panel1_Tag")), "2");
    // Removes the settings file so later runs start without it.
    QFile::remove(File);
}

}  // namespace
