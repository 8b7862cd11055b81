// Reads an icon file with Qt's own image reader and writes every image it holds as
// OUTDIR/qt-N.png (ARGB), printing one "N WIDTHxHEIGHT" line per image. Used by the
// interoperability check to see icons as Qt programs draw them.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qt_read_ico FILE.ico OUTDIR\n");
        return 2;
    }
    QImageReader Reader(QString::fromLocal8Bit(argv[1]), "ico");
    if (!Reader.canRead()) {
        std::fprintf(stderr, "%s\n", qPrintable(Reader.errorString()));
        return 1;
    }
    const int Count = Reader.imageCount();
    for (int i = 0; i < Count; ++i) {
        if (!Reader.jumpToImage(i)) return 1;
        const QImage Image = Reader.read().convertToFormat(QImage::Format_ARGB32);
        if (Image.isNull()) {
            std::fprintf(stderr, "image %d: %s\n", i, qPrintable(Reader.errorString()));
            return 1;
        }
        Image.save(QStringLiteral("%1/qt-%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(i));
        std::printf("%d %dx%d\n", i, Image.width(), Image.height());
    }
    return 0;
}
