// The engine's English messages shown in the interface language: the catalogues, the shipped
// German table, prefixes, numbers and causes, unknown texts, and hostile language files.
#include "EngineMessages.h"
#include "LanguageManager.h"
#include "engine/Messages.h"

#include "QtTestMain.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString ShippedGerman = QStringLiteral(TESSORA_SOURCE_DIR "/data/lang/German.lng");

TLanguage ReadGerman() {
    TLanguage German;
    EXPECT_TRUE(TLanguageManager::ReadLanguageFile(ShippedGerman, German));
    return German;
}

// A language whose message sections are Sections.
TEngineMessages ParseSections(const QString& Sections) {
    TLanguage Language;
    EXPECT_TRUE(
        TLanguageManager::ParseLanguageText(QStringLiteral("[Language]\nName=Test\nID=1031\n") + Sections, Language));
    return *Language.EngineMessages;
}

// A language whose [LibraryMessages] section, keyed by English text, is Section.
TEngineMessages Parse(const QString& Section) { return ParseSections(QStringLiteral("[LibraryMessages]\n") + Section); }

// Every entry could be translated: distinct names, placeholders numbered from %1 without a
// gap, and an English text the table takes as a key (fixed text between its placeholders).
TEST(EngineMessages, EveryCatalogueEntryIsWellFormed) {
    const std::vector<TMessageEntry> Catalogue = EngineMessageCatalogue();
    ASSERT_GT(Catalogue.size(), 200u);
    QSet<QString> Names;
    TEngineMessages Table;
    for (const TMessageEntry& Entry : Catalogue) {
        SCOPED_TRACE(Entry.Name);
        EXPECT_FALSE(Names.contains(QString::fromUtf8(Entry.Name)));
        Names << QString::fromUtf8(Entry.Name);
        const unsigned Used = MessagePlaceholders(Entry.Text);
        // %1..%N in use sets bits 1..N: the set plus 2 is a power of two.
        EXPECT_EQ((Used + 2) & (Used + 1), 0u) << "placeholders with a gap: " << Entry.Text;
        const TMessageEntry* Found = FindEngineMessage(QString::fromUtf8(Entry.Name));
        ASSERT_NE(Found, nullptr);
        EXPECT_STREQ(Found->Text, Entry.Text);
        EXPECT_TRUE(Table.AddByName(QString::fromUtf8(Entry.Name), QString::fromUtf8(Entry.Text)));
    }
    EXPECT_EQ(Table.Count(), int(Catalogue.size()));
    EXPECT_EQ(FindEngineMessage(QStringLiteral("NoSuchMessageName")), nullptr);
}

// [EngineMessages] is keyed by name; an English sentence there is no name and is left out.
TEST(EngineMessages, EngineMessagesAreFoundByNameAndLibraryTextsByTheirEnglish) {
    const TEngineMessages Table = ParseSections(QStringLiteral("[EngineMessages]\n"
                                                               "InvalidImageSizeOf=Größe %2 mal %1 ungültig.\n"
                                                               "No such file.=Datei nicht gefunden.\n"
                                                               "IconNumberLabel=Symbol %1\n"
                                                               "[LibraryMessages]\n"
                                                               "Premature end of JPEG file.=Zu kurz.\n"));
    EXPECT_EQ(Table.Count(), 3);
    EXPECT_EQ(Table.Translate(QString::fromStdString("Targa: " + Message(TMsg::InvalidImageSizeOf, 0, 12))),
              QString::fromUtf8("Targa: Größe 12 mal 0 ungültig."));
    EXPECT_EQ(Table.Translate(QStringLiteral("Icon #3: JPEG: Premature end of JPEG file.")),
              QStringLiteral("Symbol 3: JPEG: Zu kurz."));
    EXPECT_EQ(Table.Translate(QStringLiteral("No such file.")), QStringLiteral("No such file."));
}

TEST(EngineMessages, ShippedGermanTranslatesFixedPrefixedAndNumberedMessages) {
    const TLanguage German = ReadGerman();
    const struct {
        const char* English;
        const char* German;
    } Cases[] = {
        {"No such file.", "Datei nicht gefunden."},
        {"PNG: file is truncated.", "PNG: Die Datei ist unvollständig."},
        {"SVG: the drawing took longer than 5 s to render.",
         "SVG: Das Darstellen der Zeichnung hat länger als 5 s gedauert."},
        {"Dr. Halo: image data is truncated.", "Dr. Halo: Die Bilddaten sind unvollständig."},
        {"Bitmap: unsupported compression 7.", "Bitmap: Nicht unterstützte Kompression 7."},
        {"Image: 70000 x 5 pixels exceeds the supported size",
         "Bild: 70000 x 5 Pixel überschreitet die unterstützte Größe"},
        {"Targa: invalid image size 0 x 12.", "Targa: Ungültige Bildgröße 0 x 12."},
        {"Icon #2: PNG: file is truncated.", "Symbol Nr. 2: PNG: Die Datei ist unvollständig."},
        {"Icon image 1: the mask is 16 x 16 pixels, the image 32 x 32",
         "Symbolbild 1: Die Maske ist 16 x 16 Pixel groß, das Bild 32 x 32"},
        {"Resampling: a 10 x 20 image does not fit a plan for 30 x 40.",
         "Skalierung: Ein Bild von 10 x 20 passt nicht zu einem Plan für 30 x 40."},
        {"Cannot replace file \"/tmp/a\": it is a folder",
         "Die Datei \"/tmp/a\" kann nicht ersetzt werden: sie ist ein Ordner"},
        {"SGI true color images with alpha", "SGI-Echtfarbbilder mit Alphakanal"},
        {"Stopped by the user after 3 of 7 files.", "Vom Benutzer nach 3 von 7 Dateien angehalten."},
        // The longer of two overlapping keys wins.
        {"The icon should hold 3 images but only 2 mask positions were given",
         "Das Symbol soll 3 Bilder enthalten, übergeben wurden aber nur 2 Maskenpositionen"},
        {"The icon should hold 3 images but only 2 were given",
         "Das Symbol soll 3 Bilder enthalten, übergeben wurden aber nur 2"},
        // A file name keeps what it holds, a ": " or a "%1" included; the system's cause is translated.
        {"Cannot write file \"/tmp/a: b %1.ico\": Permission denied",
         "Die Datei \"/tmp/a: b %1.ico\" kann nicht geschrieben werden: Zugriff verweigert"},
        {"The file cannot be opened: Permission denied.", "Die Datei kann nicht geöffnet werden: Zugriff verweigert."},
        {"Cannot create the output folder \"/x/out\": a file of that name exists",
         "Der Zielordner \"/x/out\" kann nicht angelegt werden: Es gibt bereits eine Datei dieses Namens"},
        {"The icon size 0x16 was left out: each side must be at least 1 pixel.",
         "Die Symbolgröße 0x16 wurde ausgelassen: Jede Seite muss mindestens 1 Pixel lang sein."},
        {"bits are accessable only for pixelformat = pf1bit", "Einzelne Bits gibt es nur im Pixelformat pf1bit"},
        // The image libraries' common texts, with a chunk name or a number in them.
        {"PNG: IDAT: CRC error.", "PNG: IDAT: Prüfsummenfehler (CRC)."},
        {"JPEG: Premature end of JPEG file.", "JPEG: Die JPEG-Datei endet vorzeitig."},
        {"GIF: No screen descriptor detected.", "GIF: Keine Bildschirmbeschreibung gefunden."},
        {"JPEG: Huffman table 0x1f was not defined.", "JPEG: Die Huffman-Tabelle 0x1f ist nicht definiert."},
        // Unknown texts stay English, whole.
        {"PNG: tEXt: a complaint of a newer library.", "PNG: tEXt: a complaint of a newer library."},
        {"Icon #2: something new", "Icon #2: something new"},
        {"Cannot write file \"/tmp/a.ico\": Some future error",
         "Die Datei \"/tmp/a.ico\" kann nicht geschrieben werden: Some future error"},
        {"", ""},
        {": file is truncated.", ": file is truncated."},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(German.EngineMessages->Translate(QString::fromUtf8(Case.English)), QString::fromUtf8(Case.German))
            << Case.English;
}

TEST(EngineMessages, EveryShippedEntryIsTaken) {
    QFile File(ShippedGerman);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(File.readAll());
    // The table may be given in several [EngineMessages] blocks (the format names stand
    // beside the open dialog's texts), and the libraries' texts in [LibraryMessages].
    int Entries = 0;
    for (const QLatin1String Header : {QLatin1String("[EngineMessages]"), QLatin1String("[LibraryMessages]")})
        for (qsizetype Start = Text.indexOf(Header); Start >= 0; Start = Text.indexOf(Header, Start + 1)) {
            QString Section = Text.mid(Start + Header.size());
            Section = Section.left(Section.indexOf(QRegularExpression(QStringLiteral("\n\\["))));
            for (const QString& Line : Section.split(QLatin1Char('\n')))
                if (Line.contains(QLatin1Char('=')) && !Line.startsWith(QLatin1Char(';'))) ++Entries;
        }
    // A rejected entry (a placeholder lost in the translation, say) would leave its message English.
    EXPECT_GE(Entries, 130);
    EXPECT_EQ(ReadGerman().EngineMessages->Count(), Entries);
}

TEST(EngineMessages, HostileEntriesAreLeftOutAndNeverMisused) {
    const QString Huge(TEngineMessages::MaxKeyLength + 1, QLatin1Char('k'));
    const TEngineMessages Table = Parse(Huge + QStringLiteral("=lang\n") +
                                        QStringLiteral("missing %1 here=fehlt\n"
                                                       "extra %1=mehr %1 %9\n"
                                                       "twice %1 and %1=zweimal %1\n"
                                                       "side %1%2 by side=%1%2\n"
                                                       "%1=alles\n"
                                                       "%1: %2=%2 %1\n"
                                                       "%1 tail=%1 Ende\n"
                                                       "empty=\n"
                                                       "no separator\n"
                                                       "kept %1 %2 end=behalten %2 %1 %2 Ende %0 100%\n"
                                                       "equals \\= sign=Gleichheitszeichen\n"));
    EXPECT_EQ(Table.Count(), 3);  // "%1 tail", "kept ..." and "equals = sign"
    for (const char* Message :
         {"missing 5 here", "extra 5", "twice 5 and 5", "side 12 by side", "anything", "empty", "a: b"})
        EXPECT_EQ(Table.Translate(QString::fromUtf8(Message)), QString::fromUtf8(Message)) << Message;
    EXPECT_EQ(Table.Translate(Huge), Huge);
    // Values are inserted once, in the translation's order, never read as placeholders themselves.
    EXPECT_EQ(Table.Translate(QStringLiteral("kept %2 %1 end")), QStringLiteral("behalten %1 %2 %1 Ende %0 100%"));
    EXPECT_EQ(Table.Translate(QStringLiteral("P: 5 tail")), QStringLiteral("P: 5 Ende"));
    EXPECT_EQ(Table.Translate(QStringLiteral("equals = sign")), QStringLiteral("Gleichheitszeichen"));
    // A message longer than the limit stays as it is; a long one below it is matched in bounded time.
    const QString Long(TEngineMessages::MaxMessageLength + 1, QLatin1Char(':'));
    EXPECT_EQ(Table.Translate(Long), Long);
    const QString Spaced = QString(TEngineMessages::MaxMessageLength / 2 - 1, QLatin1Char(' '))
                               .replace(QLatin1String(" "), QLatin1String(": "));
    EXPECT_FALSE(Table.Translate(Spaced).isEmpty());
}

TEST(EngineMessages, TheTableIsBoundedInEntries) {
    TEngineMessages Table;
    for (int I = 0; I < TEngineMessages::MaxEntries; ++I)
        ASSERT_TRUE(Table.Add(QStringLiteral("message %1 number ").arg(I) + QStringLiteral("%1"),
                              QStringLiteral("Meldung %1")));
    EXPECT_FALSE(Table.Add(QStringLiteral("one more"), QStringLiteral("noch eine")));
    EXPECT_TRUE(Table.Add(QStringLiteral("message 7 number %1"), QStringLiteral("Nachricht %1")));  // replaced
    EXPECT_EQ(Table.Count(), TEngineMessages::MaxEntries);
    EXPECT_EQ(Table.Translate(QStringLiteral("message 7 number 3")), QStringLiteral("Nachricht 3"));
}

TEST(EngineMessages, EngineTextFollowsTheActiveLanguage) {
    const QString Message = QStringLiteral("PNG: file is truncated.");
    {
        TLanguageManager Languages;
        Languages.ScanForLanguageFiles(QStringLiteral(TESSORA_SOURCE_DIR "/data/lang"));
        EXPECT_EQ(EngineText(Message), Message);
        Languages.SetLanguageID(1031);
        EXPECT_EQ(EngineText(Message), QString::fromUtf8("PNG: Die Datei ist unvollständig."));
        EXPECT_EQ(EngineText(std::string("No such file.")), QString::fromUtf8("Datei nicht gefunden."));
        Languages.SetLanguageID(TLanguageManager::BuiltInLanguageID);
        EXPECT_EQ(EngineText(Message), Message);
        Languages.SetLanguageID(1031);
    }
    EXPECT_EQ(EngineText(Message), Message);  // its languages went with the manager
}

}  // namespace
