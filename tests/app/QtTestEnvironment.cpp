// The single QApplication of test_app. Every GUI test of this program (including other
// developers' form tests) relies on it: it exists from before the first test until
// after the last one. Do not create another QApplication in a test file.
#include "QtTestMain.h"
#include "SettingsSandbox.h"
#include "online/kbsAds.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

QtMessageHandler PreviousHandler = nullptr;

// The offscreen platform warns on every opacity change and raise(); those say nothing
// about the code under test and would drown real messages.
void QuietPlatformHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (Type == QtWarningMsg && Message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (PreviousHandler) PreviousHandler(Type, Context, Message);
}

class TQtTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // ctest sets the offscreen platform; a test binary run by hand needs it too.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        PreviousHandler = qInstallMessageHandler(QuietPlatformHandler);
        if (!QApplication::instance()) FApplication = std::make_unique<QApplication>(FArgc, FArgv);
        SandboxSettingsFolder();  // every test of this process keeps its settings to itself
        SetAdHost(QString::fromLatin1(NoAdServer));
    }
    void TearDown() override {
        FApplication.reset();
        qInstallMessageHandler(PreviousHandler);
    }

private:
    int FArgc = 1;
    char FName[9] = "test_app";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
};

// gtest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtTestEnvironment);

}  // namespace
