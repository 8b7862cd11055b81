#include "WarningBox.h"

#include <QCoreApplication>
#include <QMessageBox>

void ShowWarningBox(QWidget* Parent, const QString& Text) {
    const QString Title =
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Tessora") : QCoreApplication::applicationName();
    QMessageBox::warning(Parent, Title, Text, QMessageBox::Ok);
}
