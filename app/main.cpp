// Program entry: splash, main window, optional Icon Wizard, message loop.
#include "FormFades.h"
#include "Skin.h"
#include "StartArguments.h"
#include "TessoraSplash.h"
#include "TessoraStyle.h"
#include "fIconWizard.h"
#include "fTessora.h"
#include "online/kbsLifeUpdate.h"
#include "util/VersionInfo.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Help and the version need no display, so they are answered before Qt starts.
    QStringList Arguments;
    for (int I = 1; I < argc; ++I) Arguments << QString::fromLocal8Bit(argv[I]);
    if (const TStartArguments Early = ParseStartArguments(Arguments, QDir::currentPath()); Early.Help) {
        std::fputs(qPrintable(StartUsageText()), stdout);
        return 0;
    } else if (Early.Version) {
        std::printf("Tessora %s\n", GetAppVersion().c_str());
        return 0;
    }

    // Before the application object exists: a pending, verified update program is started
    // and the process ends at once, without a window. A refused one is reported once the
    // window is up.
    QString UpdateRefusal;
    if (RunUpdateStartupStep(&UpdateRefusal)) return 0;

    QApplication App(argc, argv);
    // Qt has taken its own options (-style, -platform, ...) out of the list by now.
    const TStartArguments Start = ParseStartArguments(QApplication::arguments().mid(1), QDir::currentPath());
    if (!Start.UnknownOption.isEmpty()) {
        std::fprintf(stderr, "tessora: unknown option %s\n\n%s", qPrintable(Start.UnknownOption),
                     qPrintable(StartUsageText()));
        return 2;
    }
    QApplication::setOrganizationName(QStringLiteral("Kestrelbay"));
    // The main window closing ends the loop, not the last visible window: the main
    // window hides while the Icon Wizard is shown.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(Skin::AppIcon());
    InstallTessoraStyle();

    ShowSplash(1500, 500);

    // The help file is docs/help/index.html beside the executable, opened through
    // ShowHelpWindow by the windows that offer help.

    TTessoraMainForm MainForm;
    QObject::connect(&MainForm, &TTessoraMainForm::Closed, &App, &QApplication::quit);
    MainForm.CreateIconWizard();

    QApplication::setApplicationName(QStringLiteral("Tessora"));

    CloseSplash(2500);

    MainForm.QueueStartFiles(Start.Files);
    const bool WizardMode = HasWizardSwitch(QApplication::arguments());
    if (WizardMode)
        FadeInForm(MainForm.IconWizard(), 1000);
    else
        FadeInForm(&MainForm, 1500);

    QTimer::singleShot(0, &MainForm, [&] {
        MainForm.ReportMissingStartFiles(WizardMode ? static_cast<QWidget*>(MainForm.IconWizard()) : &MainForm);
    });
    if (!UpdateRefusal.isEmpty())
        QTimer::singleShot(0, &MainForm,
                           [&] { QMessageBox::warning(&MainForm, QStringLiteral("Tessora"), UpdateRefusal); });

    const int ExitCode = QApplication::exec();
    // The window is gone: a refused update at exit is said in a box of its own.
    if (const QString Refusal = RunUpdateExitStep(); !Refusal.isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Tessora"), Refusal);
    return ExitCode;
}
