#pragma once
// Keeps the user-scope settings of a test process in a temporary folder of its own, so
// that no test touches the user's real settings and tests running side by side (ctest -j)
// never share a settings file.
#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

inline QString SandboxSettingsFolder() {
    static QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    return folder.path();
}

// Removes the settings file of Organization/Application and gives its path.
inline QString FreshSettingsFile(const QString& Organization, const QString& Application) {
    const QString file = SandboxSettingsFolder() + QLatin1Char('/') + Organization + QLatin1Char('/') + Application +
                         QStringLiteral(".conf");
    QFile::remove(file);
    return file;
}
