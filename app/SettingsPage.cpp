#include "SettingsPage.h"

#include "FormStorage.h"
#include "HintRelay.h"
#include "LanguageManager.h"
#include "ui_SettingsPage.h"
#include "util/FileUtils.h"

TSettingsPage::TSettingsPage(TLanguageManager& Languages, TFormStorage& Storage, QWidget* Parent)
    : QWidget(Parent), ui(std::make_unique<Ui::TSettingsPage>()), FLanguages(Languages), FStorage(Storage) {
    ui->setupUi(this);
    // Only the hint of the language list is translated, never the language names.
    ui->LangCombo->setProperty("lngProperties", QStringList());
    const std::string sep(1, PathSeparator());
    FLanguageFolder = QString::fromStdString(GetAppFolder() + "data" + sep + "lang");

    // The page and its panels clear the hint panel.
    ui->SettingsPanel->setProperty("hint", QString());
    setProperty("hint", QString());
    auto* hints = new THintRelay(this);
    hints->WatchHints(this);
    connect(hints, &THintRelay::StatusHint, this, &TSettingsPage::StatusHint);
    connect(ui->LangCombo, &QComboBox::activated, this, &TSettingsPage::LangComboPropertiesCloseUp);
    connect(ui->AdvGlowButton21, &QPushButton::clicked, this, &TSettingsPage::BackToIconOptionsClicked);
    connect(ui->HTMLCheckBox1, &QCheckBox::clicked, this, &TSettingsPage::HideAdvertisementClicked);
}

TSettingsPage::~TSettingsPage() = default;

void TSettingsPage::LoadLanguages() { LoadLanguages(TLanguageManager::UserDefaultLanguageID()); }

void TSettingsPage::LoadLanguages(int UserLanguageID) {
    FLanguages.ScanForLanguageFiles(FLanguageFolder);
    int chosen = FStorage.ReadLanguageID();
    // Before the user ever picked a language, their own one is taken when a file has it;
    // nothing is stored until they pick.
    if (chosen == -1 && FLanguages.IndexOfLanguageID(UserLanguageID) >= 0) chosen = UserLanguageID;

    ui->LangCombo->clear();
    int selected = 0;
    for (int i = 0; i < FLanguages.LanguageCount(); ++i) {
        ui->LangCombo->addItem(FLanguages.LanguageName(i));
        if (chosen != -1 && FLanguages.LanguageID(i) == chosen) selected = i;
    }
    ui->LangCombo->setCurrentIndex(selected);
    // The selected entry is the active language, also when two files share an ID.
    FLanguages.SetLanguageIndex(selected);
}

void TSettingsPage::LangComboPropertiesCloseUp() {
    const int index = std::max(ui->LangCombo->currentIndex(), 0);
    FLanguages.SetLanguageIndex(index);
    FStorage.WriteLanguageID(FLanguages.LanguageID(index));
    emit LanguageSwitched();
}

bool TSettingsPage::AutoCheckForUpdates() const { return ui->cxCheckBox9->isChecked(); }
bool TSettingsPage::HideAdvertisement() const { return ui->HTMLCheckBox1->isChecked(); }
std::uint64_t TSettingsPage::SourcePixelLimit() const { return std::uint64_t(ui->MaxPixelsSpin->value()) * 1'000'000; }
