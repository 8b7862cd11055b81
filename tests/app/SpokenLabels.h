#pragma once
// What a screen reader says of the labels of a window.
#include <QAccessible>
#include <QLabel>
#include <QStringList>
#include <QTextDocumentFragment>

#include <string>

// Labels whose shown text a screen reader would not say: neither their accessible name nor
// their description holds it.
inline std::string UnspokenLabels(QWidget* Window) {
    QStringList Unspoken;
    for (QLabel* Label : Window->findChildren<QLabel*>()) {
        const QString Shown = QTextDocumentFragment::fromHtml(Label->text()).toPlainText().trimmed();
        if (Shown.isEmpty() || !Label->pixmap().isNull()) continue;
        QAccessibleInterface* Access = QAccessible::queryAccessibleInterface(Label);
        if (!Access) continue;
        const QString Name = Access->text(QAccessible::Name), Description = Access->text(QAccessible::Description);
        const QString Plain = QString(Shown).remove(QLatin1Char('&'));
        if (!Name.contains(Plain) && !Description.contains(Plain) && !Name.contains(Shown))
            Unspoken << Label->objectName() + QStringLiteral(" \"") + Shown + QStringLiteral("\" named \"") + Name +
                            QStringLiteral("\"");
    }
    return Unspoken.join(QStringLiteral(", ")).toStdString();
}
