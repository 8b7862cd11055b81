#pragma once
// The "Settings" page: interface language, automatic update check, hiding the
// advertisement, and the largest picture a conversion reads.
//
// Integration (main window):
// - Create the page as the only child of tsSettings with the main window's
//   TLanguageManager and TFormStorage, and register it with TLanguageManager::AddForm
//   (after registering the main window and the other pages).
// - Call LoadLanguages() at window creation (after every form is registered).
// - connect(page, &TSettingsPage::StatusHint, this, &TTessoraMainForm::ShowStatusHint);
//   hints are the dynamic property "hint" of the controls, as on TIconOptionsPage.
// - connect BackToIconOptionsClicked to showing tsIconOptions and releasing the
//   navigation buttons.
// - connect LanguageSwitched (sent after the user picked a language, which is then active
//   and stored) to: show the Welcome page, then the Settings page, put the version into
//   the version label, and RefreshLanguageTexts (About item caption, convert menu caption,
//   the update window's texts).
// - connect HideAdvertisementClicked to HTMLCheckBox1Click (the ad window);
//   AutoCheckForUpdates() gives the tick for the update window's automatic check.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class TSettingsPage;
}
class TFormStorage;
class TLanguageManager;

class TSettingsPage : public QWidget {
    Q_OBJECT
public:
    TSettingsPage(TLanguageManager& Languages, TFormStorage& Storage, QWidget* Parent = nullptr);
    ~TSettingsPage() override;

    // The folder scanned for *.lng files; GetAppFolder() + "data/lang" unless changed.
    QString LanguageFolder() const { return FLanguageFolder; }
    void SetLanguageFolder(const QString& Folder) { FLanguageFolder = Folder; }

    // Finds the language files, picks the stored language (or, before the user ever
    // picked one, the user's own language when a file carries it), switches to it and
    // fills the language list. The user's language comes from the system locale unless
    // given.
    void LoadLanguages();
    void LoadLanguages(int UserLanguageID);
    // The user picked an entry of the language list: switch to it and store it at once.
    void LangComboPropertiesCloseUp();

    bool AutoCheckForUpdates() const;
    bool HideAdvertisement() const;
    // Sources with more pixels are refused unread (MaxPixelsSpin, in megapixels).
    std::uint64_t SourcePixelLimit() const;

signals:
    void StatusHint(const QString& Text);
    void BackToIconOptionsClicked();
    void LanguageSwitched();
    void HideAdvertisementClicked(bool Hide);

private:
    std::unique_ptr<Ui::TSettingsPage> ui;
    TLanguageManager& FLanguages;
    TFormStorage& FStorage;
    QString FLanguageFolder;
};
