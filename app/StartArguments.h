#pragma once
// What the program's own command line asks for: the Icon Wizard first (-w), help or the
// version printed instead of a window, and pictures to put in the queue (the desktop's
// "Open with" and a file manager's drop pass them as paths).
#include <QString>
#include <QStringList>

struct TStartArguments {
    bool Help = false;
    bool Version = false;
    QStringList Files;      // absolute paths, in the order given
    QString UnknownOption;  // the first option not understood, e.g. "--frobnicate"
};

// Arguments without the program name. A path is taken relative to WorkingFolder; "--"
// ends the options, so a picture may be named "-w".
TStartArguments ParseStartArguments(const QStringList& Arguments, const QString& WorkingFolder);

// The text --help prints.
QString StartUsageText();
