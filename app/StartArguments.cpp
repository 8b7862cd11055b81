/*
 * Turns the program's own command-line arguments into a TStartArguments record and supplies the
 * matching --help text; options and paths are sorted in one pass over the list.
 */
#include "StartArguments.h"

#include <QDir>

TStartArguments ParseStartArguments(const QStringList& Arguments, const QString& WorkingFolder) {
    TStartArguments Result;
    const QDir Base(WorkingFolder);
    bool OptionsEnded = false;
    for (const QString& Argument : Arguments) {
        // A lone "-" is not an option and falls through to the path branch. Options compare in any
        // letter case, so "--HELP" counts as --help.
        if (!OptionsEnded && Argument.startsWith(QLatin1Char('-')) && Argument.size() > 1) {
            const QString Option = Argument.toLower();
            if (Option == QLatin1String("--"))
                OptionsEnded = true;
            else if (Option == QLatin1String("--help") || Option == QLatin1String("-h"))
                Result.Help = true;
            else if (Option == QLatin1String("--version"))
                Result.Version = true;
            else if (Option != QLatin1String("-w") && Result.UnknownOption.isEmpty())
                Result.UnknownOption = Argument;
            continue;
        }
        // Each path is made absolute against WorkingFolder and cleaned, e.g. "pics/../x.png" in
        // "/tmp" becomes "/tmp/x.png".
        Result.Files << QDir::cleanPath(Base.absoluteFilePath(Argument));
    }
    return Result;
}

QString StartUsageText() {
    return QStringLiteral("Usage: tessora [-w] [FILE...]\n"
                          "Turn pictures into Windows icon files.\n\n"
                          "  FILE...     pictures, or folders of pictures, to put in the queue\n"
                          "  -w          start with the Icon Wizard\n"
                          "  --help      show this text and exit\n"
                          "  --version   show the version and exit\n\n"
                          "Converting without a window: tessora-cli --help\n");
}
