#pragma once
// Hands a document, folder, web or mail address to the desktop, or starts a program.
#include <QString>

// Opens Target: a web, mail or file address, or a local document or folder, with the
// desktop's default application; an executable file is started detached with Parameters
// (split like a command line, never passed through a shell) in Folder, which defaults to
// Target's own folder. Failures are ignored.
void ShellOpen(const QString& Target, const QString& Parameters = {}, const QString& Folder = {});
