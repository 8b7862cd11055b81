// Draws the program's icon at every size it ships, as PNG files named
// tessora-<size>.png in the folder given on the command line.
#include "Skin.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessora-make-icons OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    const QDir Folder(QString::fromLocal8Bit(argv[1]));
    if (!Folder.exists() && !QDir().mkpath(Folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const int Size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString Name = Folder.filePath(QStringLiteral("tessora-%1.png").arg(Size));
        if (!Skin::AppIconImage(Size).save(Name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(Name));
            return 1;
        }
    }
    return 0;
}
