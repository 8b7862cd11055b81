#pragma once
// Rich text that never reaches the file system. Qt's own document loader reads any name
// that is a path or a file: address, and when a lookup gives no image Qt tries
// QImage::load(name) on the UI thread; a page or a text from elsewhere could so open any
// local path, fifos and devices included. TRichTextDocument answers every lookup itself:
// the program's own resources (":/"), small data: images, what its loader adds, and a
// blank image for everything else. Labels keep Qt's document (it cannot be replaced), so
// text from outside reaches them through FilterRichText or as plain text.
#include <QImage>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <functional>

// Bytes of a data: address that are still decoded; longer ones are refused.
constexpr qsizetype DataUrlLimit = 8 * 1024;

// A blank 1x1 image: the answer to every refused image. It must not be null, or Qt falls
// back to loading the name as a file.
const QImage& RefusedImage();

// PNG, JPEG or GIF data (told by its first bytes, never by a name) decoded when neither
// side exceeds MaxSide; a null image for anything else, SVG included. Safe off the UI thread.
QImage DecodeWebImage(const QByteArray& Bytes, int MaxSide);

// The program-wide answer to a resource: images from ":/" or "qrc:" and small data:
// images, RefusedImage() for every other image, an empty text for every other kind.
QVariant SafeResource(int Type, const QUrl& Name);

// A text document whose every resource request goes to its loader, and to SafeResource
// for whatever the loader leaves (an invalid variant or a null image).
class TRichTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using TLoader = std::function<QVariant(int Type, const QUrl& Name)>;

    explicit TRichTextDocument(QObject* Parent = nullptr, TLoader Loader = {});

    QVariant Load(int Type, const QUrl& Name) const;

protected:
    QVariant loadResource(int Type, const QUrl& Name) override;

private:
    TLoader FLoader;
};

// Text from outside the program (a language file) reduced to the tags b, i, u, br, font
// (color, size, face), span (a style without addresses) and a (http and https links only).
// Every "<" opens a tag; any other tag is dropped with its attributes, its text stays; an
// unfinished tag drops the rest. No image tag survives.
QString FilterRichText(const QString& Text);
