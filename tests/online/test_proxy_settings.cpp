// The stored proxy settings: values and defaults, the password kept out of the settings
// file, and a plain-text password of an older version taken out of the settings file.
#include "FakePasswordStore.h"
#include "online/ProxySettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProxySettings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    // Each call opens a new QSettings on the same INI file. The handle made inside Write is
    // destroyed at the end of that statement, and that writes the value to disk before the next
    // step reads the file.
    std::unique_ptr<QSettings> Open() const { return std::make_unique<QSettings>(FileName(), QSettings::IniFormat); }
    QString FileName() const { return Folder.filePath(QStringLiteral("Freshvane.conf")); }
    QByteArray FileBytes() const {
        QFile File(FileName());
        // A file that has not been created yet reads as empty bytes.
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }
    void Write(const QString& Key, const QVariant& Value) {
        Open()->setValue(QStringLiteral("ProxySettings/") + Key, Value);
    }

    QTemporaryDir Folder;
    TFakePasswordStore Store;
};

// These rows expect words to be read without regard to case and with surrounding spaces ignored ("
// Yes "). Any nonzero whole number counts as enabled ("-3"). Anything else, such as "maybe" or the
// mixed "1a", counts as disabled.
TEST(ProxyEnabledText, ReadsWordsAndNumbers) {
    const struct {
        const char* Text;
        bool Enabled;
    } Cases[] = {{"TRUE", true}, {"true", true},  {"YES", true},    {"y", true},   {"1", true},
                 {"-3", true},   {" Yes ", true}, {"FALSE", false}, {"no", false}, {"N", false},
                 {"0", false},   {"", false},     {"maybe", false}, {"1a", false}};
    for (const auto& Case : Cases)
        EXPECT_EQ(ReadEnabledText(QString::fromLatin1(Case.Text)), Case.Enabled) << '"' << Case.Text << '"';
}

// With an empty file the defaults apply. Reads staying at zero shows that the keyring is never
// asked when no user name or password is stored.
TEST_F(ProxySettings, NothingStoredGivesADirectConnectionOnPort8080WithoutAskingTheKeyring) {
    auto File = Open();
    const TProxyStorage Loaded = LoadProxySettings(*File, Store);
    EXPECT_FALSE(Loaded.Proxy.Enabled);
    EXPECT_EQ(Loaded.Proxy.Port, 8080);
    EXPECT_TRUE(Loaded.Proxy.Server.isEmpty());
    EXPECT_TRUE(Loaded.Proxy.Password.isEmpty());
    EXPECT_TRUE(Loaded.PasswordProblem.isEmpty());
    EXPECT_EQ(Store.Reads, 0);
}

TEST_F(ProxySettings, SavedSettingsComeBackWithThePasswordOnlyInTheKeyring) {
    const TProxyData Proxy{true, QStringLiteral("proxy.lan"), QStringLiteral("ann"), QStringLiteral("s3cret!"), 3128};
    {
        auto File = Open();
        const TProxyStorage Saved = SaveProxySettings(*File, Store, Proxy);
        EXPECT_TRUE(Saved.PasswordProblem.isEmpty());
        EXPECT_TRUE(Saved.SettingsWritten);
    }
    EXPECT_EQ(Store.Stored, "s3cret!");
    const QByteArray Bytes = FileBytes();
    // Searching for the prefix "s3cret" rather than the whole "s3cret!" also catches a stored copy
    // that lost or escaped its last character.
    EXPECT_FALSE(Bytes.contains("s3cret")) << Bytes.toStdString();
    EXPECT_TRUE(Bytes.contains("Enabled=TRUE")) << Bytes.toStdString();

    auto File = Open();
    const TProxyStorage Loaded = LoadProxySettings(*File, Store);
    EXPECT_TRUE(Loaded.Proxy.Enabled);
    EXPECT_EQ(Loaded.Proxy.Server, "proxy.lan");
    EXPECT_EQ(Loaded.Proxy.UserName, "ann");
    EXPECT_EQ(Loaded.Proxy.Password, "s3cret!");
    EXPECT_EQ(Loaded.Proxy.Port, 3128);
}

// A password an older version kept in the clear never survives the first load: it moves
// into the keyring, or, with no keyring, it is used for this run only and the caller learns
// why; either way the settings file no longer holds it.
TEST_F(ProxySettings, APlainTextPasswordLeavesTheSettingsFileAtTheFirstLoad) {
    // The same file and store serve both passes. Clearing Store.Stored and writing the three keys
    // again puts each pass back in the state an older version left.
    for (const bool Keyring : {true, false}) {
        SCOPED_TRACE(Keyring ? "with a keyring" : "without a keyring");
        Store.Stored.clear();
        Store.Available = Keyring;
        Write(QStringLiteral("Server"), QStringLiteral("proxy.lan"));
        Write(QStringLiteral("Password"), QStringLiteral("old-plain"));
        Write(QStringLiteral("Enabled"), QStringLiteral("Y"));
        TProxyStorage Loaded;
        {
            auto File = Open();
            Loaded = LoadProxySettings(*File, Store);
        }
        EXPECT_EQ(Loaded.Proxy.Password, "old-plain");
        EXPECT_TRUE(Loaded.Proxy.Enabled);
        EXPECT_FALSE(FileBytes().contains("old-plain")) << FileBytes().toStdString();
        // The plain password is reported as dropped only when there was no keyring to move it
        // into. With a keyring it simply moves and no problem is reported.
        EXPECT_EQ(Loaded.PlainPasswordDropped, !Keyring);
        EXPECT_EQ(Loaded.PasswordProblem, Keyring ? QString() : QStringLiteral("no keyring service"));
        EXPECT_EQ(Store.Stored, Keyring ? QStringLiteral("old-plain") : QString());
    }
}

// The keyring holds a password but reports itself unavailable. The rest of the settings still
// load, and the reason comes back in PasswordProblem instead of a password.
TEST_F(ProxySettings, AnUnreachableKeyringAtLoadingIsReportedAndLeavesThePasswordEmpty) {
    Write(QStringLiteral("UserName"), QStringLiteral("ann"));
    Store.Stored = QStringLiteral("s3cret");
    Store.Available = false;
    auto File = Open();
    const TProxyStorage Loaded = LoadProxySettings(*File, Store);
    EXPECT_EQ(Loaded.Proxy.UserName, "ann");
    EXPECT_TRUE(Loaded.Proxy.Password.isEmpty());
    EXPECT_EQ(Loaded.PasswordProblem, "no keyring service");
}

TEST_F(ProxySettings, AnEmptyPasswordClearsTheKeyringAndTheOldPlainValue) {
    Store.Stored = QStringLiteral("s3cret");
    Write(QStringLiteral("Password"), QStringLiteral("old-plain"));
    auto File = Open();
    // An empty password must remove the keyring entry and the leftover plain-text Password key
    // together.
    const TProxyStorage Saved = SaveProxySettings(*File, Store, {false, {}, QStringLiteral("ann"), {}, 8080});
    EXPECT_TRUE(Saved.PasswordProblem.isEmpty());
    EXPECT_TRUE(Store.Stored.isEmpty());
    // File stays open here, so sync is needed for FileBytes to see the removal and Enabled=FALSE.
    File->sync();
    EXPECT_FALSE(FileBytes().contains("old-plain"));
    EXPECT_TRUE(FileBytes().contains("Enabled=FALSE"));
}

}  // namespace
