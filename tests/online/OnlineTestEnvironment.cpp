// The single QApplication of test_online, alive from before the first test until after
// the last one. The fetchers hand their events to the thread that owns it.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TOnlineTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApplication.reset(); }

private:
    int FArgc = 1;
    char FName[12] = "test_online";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
};

[[maybe_unused]] ::testing::Environment* const OnlineEnvironment =
    ::testing::AddGlobalTestEnvironment(new TOnlineTestEnvironment);

}  // namespace
