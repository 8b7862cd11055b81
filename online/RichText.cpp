/*
 * Keeps rich text from reaching the file system by two routes. FilterRichText rewrites outside
 * text to a short list of tags, and ParseAttributes and KeptStartTag decide which attributes
 * survive. TRichTextDocument sends each resource lookup to its loader and then to SafeResource.
 * SafeResource gives images only from program resources or small data: addresses, and the shared
 * blank RefusedImage for anything else. Decoded data goes through DecodeWebImage, which picks the
 * format from the leading bytes and checks the header size before any pixels are decoded.
 */
#include "online/RichText.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QStringList>

#include <cstdint>

namespace {

// Side bound of images from the program's resources and data: addresses.
constexpr int MaxInlineSide = 1024;

// Premultiplied ARGB filled with transparent, so the 1x1 image draws as nothing. RefusedImage
// builds it once.
QImage MakeRefusedImage() {
    QImage Image(1, 1, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    return Image;
}

// The name of a program resource (":/..."), or empty.
QString ResourcePath(const QUrl& Name) {
    // "qrc:/img/a.png" becomes ":/img/a.png". The scheme compare ignores case, so "QRC:" matches
    // too.
    if (Name.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0) return QLatin1Char(':') + Name.path();
    // A name with no scheme is kept only when its path starts with ":/". Anything else, file paths
    // and file: addresses included, gives empty, and SafeResource then refuses the image.
    if (Name.scheme().isEmpty() && Name.path().startsWith(QLatin1String(":/"))) return Name.path();
    return {};
}

QImage DataUrlImage(const QUrl& Name) {
    const QByteArray Encoded = Name.toEncoded();
    // A cheap bound on the whole encoded address before anything is decoded: up to DataUrlLimit +
    // 64 bytes (8256). The extra 64 leave room for the scheme and the media-type head.
    if (Encoded.size() > DataUrlLimit + 64) return {};
    // The path is taken fully encoded and then percent-decoded, so the bytes after the comma are
    // raw. For "data:image/png;base64,<text>" the path is "image/png;base64,<text>".
    const QByteArray Path = QByteArray::fromPercentEncoding(Name.path(QUrl::FullyEncoded).toLatin1());
    const qsizetype Comma = Path.indexOf(',');
    if (Comma < 0) return {};
    // Lower-cased so that ";BASE64" also selects base64. Beyond that marker the media type is
    // ignored, because DecodeWebImage picks the format from the bytes.
    const QByteArray Head = Path.left(Comma).toLower();
    QByteArray Bytes = Path.mid(Comma + 1);
    if (Head.endsWith(";base64")) {
        // Strict decoding: any character outside the base64 alphabet and padding refuses the image
        // rather than being skipped.
        auto Decoded = QByteArray::fromBase64Encoding(Bytes, QByteArray::AbortOnBase64DecodingErrors);
        if (!Decoded) return {};
        Bytes = *Decoded;
    }
    // A second limit, on the bytes actually decoded, covers the non-base64 form as well.
    if (Bytes.size() > DataUrlLimit) return {};
    return DecodeWebImage(Bytes, MaxInlineSide);
}

bool IsWebLink(const QString& Href) {
    const QUrl Url(Href.trimmed(), QUrl::StrictMode);
    const QString Scheme = Url.scheme().toLower();
    return Url.isValid() && !Url.host().isEmpty() &&
           (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"));
}

// A style that cannot name a resource: no address, and no escape or entity that could
// spell one.
bool IsPlainStyle(const QString& Style) {
    // Besides "url" in any case, this rejects "\" (CSS escapes), "&" (entities) and "@". So
    // "color: red" passes, while "background: URL(x)" does not.
    return !Style.contains(QLatin1String("url"), Qt::CaseInsensitive) && !Style.contains(QLatin1Char('\\')) &&
           !Style.contains(QLatin1Char('&')) && !Style.contains(QLatin1Char('@'));
}

QString Attribute(const QString& Key, QString Value) {
    // Escapes the double quote and the angle brackets, so a value cannot close the quoted
    // attribute or the tag. For example, a"b is written as a&quot;b. The "&" is left as it is.
    Value.replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return QLatin1Char(' ') + Key + QLatin1String("=\"") + Value + QLatin1Char('"');
}

// The attributes of a tag as Qt's parser reads them (keys lower-cased, the first of a
// repeated key wins).
QHash<QString, QString> ParseAttributes(QStringView Text) {
    // A key without "=" gets an empty value. An unquoted value runs to the next whitespace, and an
    // unclosed quote takes the rest of the text.
    QHash<QString, QString> Attributes;
    qsizetype I = 0;
    const qsizetype N = Text.size();
    const auto SkipSpace = [&] {
        while (I < N && (Text[I].isSpace() || Text[I] == QLatin1Char('/'))) ++I;
    };
    while (true) {
        SkipSpace();
        if (I >= N) break;
        const qsizetype KeyStart = I;
        while (I < N && !Text[I].isSpace() && Text[I] != QLatin1Char('=') && Text[I] != QLatin1Char('/')) ++I;
        const QString Key = Text.mid(KeyStart, I - KeyStart).toString().toLower();
        while (I < N && Text[I].isSpace()) ++I;
        QString Value;
        if (I < N && Text[I] == QLatin1Char('=')) {
            ++I;
            while (I < N && Text[I].isSpace()) ++I;
            if (I < N && (Text[I] == QLatin1Char('"') || Text[I] == QLatin1Char('\''))) {
                const QChar Quote = Text[I++];
                const qsizetype Start = I;
                while (I < N && Text[I] != Quote) ++I;
                Value = Text.mid(Start, I - Start).toString();
                if (I < N) ++I;
            } else {
                const qsizetype Start = I;
                while (I < N && !Text[I].isSpace()) ++I;
                Value = Text.mid(Start, I - Start).toString();
            }
        }
        // The first value wins: href="a" href="b" keeps a. A stray "=x" gives an empty key, so its
        // value is parsed and dropped.
        if (!Key.isEmpty() && !Attributes.contains(Key)) Attributes.insert(Key, Value);
    }
    return Attributes;
}

// The kept form of the start tag Name with Attributes, or empty when it is dropped.
QString KeptStartTag(const QString& Name, const QHash<QString, QString>& Attributes) {
    // Only the listed attributes are copied, each through Attribute's escaping. b, i, u and br
    // keep none.
    QString Tag = QLatin1Char('<') + Name;
    if (Name == QLatin1String("a")) {
        const QString Href = Attributes.value(QStringLiteral("href"));
        // A link whose href is not a web address drops the whole start tag. Its text stays, and
        // FilterRichText's link count then drops the matching "</a>".
        if (!IsWebLink(Href)) return {};
        Tag += Attribute(QStringLiteral("href"), Href.trimmed());
    } else if (Name == QLatin1String("font")) {
        for (const char* Key : {"color", "size", "face"})
            if (const auto Found = Attributes.constFind(QLatin1String(Key)); Found != Attributes.constEnd())
                Tag += Attribute(QLatin1String(Key), *Found);
    } else if (Name == QLatin1String("span")) {
        // A span keeps its style only when IsPlainStyle accepts it. Otherwise the span stays with
        // no attributes.
        if (const auto Found = Attributes.constFind(QStringLiteral("style"));
            Found != Attributes.constEnd() && IsPlainStyle(*Found))
            Tag += Attribute(QStringLiteral("style"), *Found);
    }
    return Tag + QLatin1Char('>');
}

}  // namespace

const QImage& RefusedImage() {
    // Built once on first use and returned by reference, so every refusal hands out the same
    // non-null image.
    static const QImage Image = MakeRefusedImage();
    return Image;
}

QImage DecodeWebImage(const QByteArray& Bytes, int MaxSide) {
    QByteArray Format;
    // The format comes only from the leading signature bytes of PNG, JPEG or GIF. Any other start,
    // SVG and text included, returns a null image before a reader exists.
    if (Bytes.startsWith("\x89PNG\r\n\x1a\n"))
        Format = "png";
    else if (Bytes.startsWith("\xff\xd8\xff"))
        Format = "jpeg";
    else if (Bytes.startsWith("GIF87a") || Bytes.startsWith("GIF89a"))
        Format = "gif";
    else
        return {};
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer, Format);
    // Stops the reader from switching to another format it might recognise in the content.
    Reader.setDecideFormatFromContent(false);
    // The size is read from the header before anything is decoded.
    const QSize Size = Reader.size();
    // isEmpty also covers an unreadable header, which gives an invalid size.
    if (Size.isEmpty() || Size.width() > MaxSide || Size.height() > MaxSide) return {};
    // The limit is in MiB: MaxSide*MaxSide*4 bytes, rounded down, plus one. For 1024 that is 4 MiB
    // + 1 = 5. The product is computed in 64 bits so a large MaxSide does not overflow int.
    Reader.setAllocationLimit(int(std::int64_t(MaxSide) * MaxSide * 4 / (1024 * 1024)) + 1);
    QImage Image;
    // The decoded image is checked again, since the header size is only what the file claims.
    if (!Reader.read(&Image) || Image.width() > MaxSide || Image.height() > MaxSide) return {};
    return Image;
}

QVariant SafeResource(int Type, const QUrl& Name) {
    // Non-image kinds get an empty string, which is a valid variant, so Qt does not go on to look
    // elsewhere.
    if (Type != QTextDocument::ImageResource) return QString();
    QImage Image;
    if (const QString Path = ResourcePath(Name); !Path.isEmpty()) {
        QImageReader Reader(Path);
        const QSize Size = Reader.size();
        // A resource image is read when its size is unknown or within the bound. A larger one is
        // never read, so Image stays null and is refused.
        if (!Size.isValid() || (Size.width() <= MaxInlineSide && Size.height() <= MaxInlineSide)) Reader.read(&Image);
    } else if (Name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        Image = DataUrlImage(Name);
    }
    // Any null result becomes RefusedImage, so Qt always receives a non-null image.
    return Image.isNull() ? RefusedImage() : Image;
}

TRichTextDocument::TRichTextDocument(QObject* Parent, TLoader Loader)
    : QTextDocument(Parent), FLoader(std::move(Loader)) {
    // Asked when loadResource gives nothing valid; answering here too keeps a program-wide
    // provider, should one be set, from deciding for this document.
    setResourceProvider([this](const QUrl& Name) { return Load(QTextDocument::ImageResource, Name); });
}

QVariant TRichTextDocument::Load(int Type, const QUrl& Name) const {
    // A loader result is taken unless it is an invalid variant or a null QImage. Other types, such
    // as strings, pass through unchanged. Everything else falls to SafeResource.
    if (FLoader) {
        const QVariant Found = FLoader(Type, Name);
        const bool NullImage = Found.userType() == QMetaType::QImage && Found.value<QImage>().isNull();
        if (Found.isValid() && !NullImage) return Found;
    }
    return SafeResource(Type, Name);
}

// Qt's hook for resources, routed to Load without calling the base class, so QTextDocument's own
// lookup is never reached.
QVariant TRichTextDocument::loadResource(int Type, const QUrl& Name) { return Load(Type, Name); }

QString FilterRichText(const QString& Text) {
    static const QStringList Allowed = {QStringLiteral("b"),  QStringLiteral("i"),    QStringLiteral("u"),
                                        QStringLiteral("br"), QStringLiteral("font"), QStringLiteral("span"),
                                        QStringLiteral("a")};
    QString Out;
    Out.reserve(Text.size());
    // Counts the <a> tags that were kept. A "</a>" with no kept opening, such as the close of a
    // refused link, is dropped.
    int OpenLinks = 0;
    const qsizetype N = Text.size();
    for (qsizetype I = 0; I < N;) {
        if (Text[I] != QLatin1Char('<')) {
            // Text outside tags is copied as it is, including "&" entities.
            Out += Text[I++];
            continue;
        }
        if (QStringView(Text).mid(I, 4) == QLatin1String("<!--")) {
            // Comments are removed whole. An unclosed "<!--" drops the rest of the text.
            const qsizetype End = Text.indexOf(QLatin1String("-->"), I + 4);
            if (End < 0) break;
            I = End + 3;
            continue;
        }
        // The tag ends at the first ">" outside quotes, as Qt's parser reads it.
        qsizetype End = I + 1;
        QChar Quote;
        // Quote tracking makes <a title="x>y"> end at the last ">" rather than inside the quotes.
        for (; End < N; ++End) {
            const QChar C = Text[End];
            if (!Quote.isNull()) {
                if (C == Quote) Quote = QChar();
            } else if (C == QLatin1Char('"') || C == QLatin1Char('\'')) {
                Quote = C;
            } else if (C == QLatin1Char('>')) {
                break;
            }
        }
        if (End >= N) break;
        // Trimmed, so "< b >" reads as b.
        QStringView Inside = QStringView(Text).mid(I + 1, End - I - 1).trimmed();
        I = End + 1;
        const bool Closing = Inside.startsWith(QLatin1Char('/'));
        if (Closing) Inside = Inside.mid(1).trimmed();
        qsizetype NameEnd = 0;
        while (NameEnd < Inside.size() && !Inside[NameEnd].isSpace() && Inside[NameEnd] != QLatin1Char('/')) ++NameEnd;
        const QString Name = Inside.left(NameEnd).toString().toLower();
        // A tag not in the list is dropped with its attributes, and the text after it is kept.
        if (!Allowed.contains(Name)) continue;
        if (Closing) {
            if (Name == QLatin1String("a")) {
                if (OpenLinks == 0) continue;
                --OpenLinks;
            }
            // Closing tags are rewritten bare, so "</b x>" becomes "</b>". Only closes of <a> are
            // matched against the opens.
            Out += QLatin1String("</") + Name + QLatin1Char('>');
            continue;
        }
        // Attributes are parsed from the text after the name, and KeptStartTag rebuilds the tag
        // from them.
        const QString Tag = KeptStartTag(Name, ParseAttributes(Inside.mid(NameEnd)));
        if (Tag.isEmpty()) continue;
        if (Name == QLatin1String("a")) ++OpenLinks;
        Out += Tag;
    }
    return Out;
}
