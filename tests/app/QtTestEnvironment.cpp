// The single QApplication of test_app. Every GUI test of this program (including other
// developers' form tests) relies on it: it exists from before the first test until
// after the last one. Do not create another QApplication in a test file.
#include "QtTestMain.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TQtTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // ctest sets the offscreen platform; a test binary run by hand needs it too.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApplication.reset(); }

private:
    int FArgc = 1;
    char FName[9] = "test_app";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
};

// gtest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtTestEnvironment);

} // namespace
