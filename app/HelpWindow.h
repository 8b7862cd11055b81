#pragma once
// The program's own help window: an HTML manual in a text browser. It reads pages, style
// sheets and images (PNG, JPEG, GIF) only from the manual's own folder and below, and only
// regular files; every other name gets an empty answer, never Qt's file fallback.
#include <QString>
#include <QTextBrowser>

class THelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    // A page, style sheet or image of the manual above this size is not read.
    static constexpr qint64 MaxResourceSize = 4 << 20;

    // Shows FileName, or a short notice when it cannot be read.
    THelpWindow(const QString& Title, const QString& FileName, QWidget* Parent = nullptr);

protected:
    QVariant loadResource(int Type, const QUrl& Name) override;

private:
    QVariant ReadResource(int Type, const QUrl& Name) const;
    class TRichTextDocument* FDocument = nullptr;
    QString FRoot;  // canonical folder of the manual
};

// Brings the top-level window titled exactly Title to the front (restored, then
// maximized) when one exists; otherwise opens a help window with that title showing
// GetAppFolder() + RelativePath, or its translation in the interface language's subfolder
// (docs/help/de/index.html), sized to fit the screen it opens on.
void ShowHelpWindow(const QString& Title, const QString& RelativePath);

// The program's manual, as the Help buttons and the About menu open it.
void ShowManual();
