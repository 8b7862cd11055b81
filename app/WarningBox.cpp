#include "WarningBox.h"

#include <QCoreApplication>
#include <QMessageBox>

void ShowWarningBox(QWidget* Parent, const QString& Text) {
    const QString Title =
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Tessora") : QCoreApplication::applicationName();
    // Messages name files; a name that looks like markup is shown as it is, never parsed.
    QMessageBox Box(QMessageBox::Warning, Title, Text, QMessageBox::Ok, Parent);
    Box.setTextFormat(Qt::PlainText);
    Box.exec();
}
