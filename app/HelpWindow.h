#pragma once
// The program's own help window: an HTML manual in a text browser.
#include <QTextBrowser>

class THelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    // Shows FileName, or a short notice when it cannot be read.
    THelpWindow(const QString& Title, const QString& FileName, QWidget* Parent = nullptr);
};

// Brings the top-level window titled exactly Title to the front (restored, then
// maximized) when one exists; otherwise opens a help window with that title showing
// GetAppFolder() + RelativePath.
void ShowHelpWindow(const QString& Title, const QString& RelativePath);
