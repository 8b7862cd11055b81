#pragma once
// Keeps the user-scope settings of a test inside the test's own folder: the
// XDG_CONFIG_HOME that ctest sets, or a temporary folder when the binary is run by hand,
// so that no test touches the user's real settings.
#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

inline QString SandboxSettingsFolder() {
    static QTemporaryDir fallback;
    const QString folder =
        qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") ? fallback.path() : qEnvironmentVariable("XDG_CONFIG_HOME");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    return folder;
}

// Removes the settings file of Organization/Application and gives its path.
inline QString FreshSettingsFile(const QString& Organization, const QString& Application) {
    const QString file = SandboxSettingsFolder() + QLatin1Char('/') + Organization + QLatin1Char('/') + Application +
                         QStringLiteral(".conf");
    QFile::remove(file);
    return file;
}
