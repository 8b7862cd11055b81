#pragma once
// Hands a document, folder, web or mail address to the desktop, or starts a program.
#include <QString>

// Opens Target: a web, mail or file address, or a local document or folder, with the
// desktop's default application; an executable file is started detached with Parameters
// (split like a command line, never passed through a shell) in Folder, which defaults to
// Target's own folder. False when nothing could open it (no browser, mail program or file
// manager on this desktop).
bool ShellOpen(const QString& Target, const QString& Parameters = {}, const QString& Folder = {});

#include <functional>

class QWidget;

// ShellOpen for a user's click: when nothing opens Target, a box over Parent says so and
// shows the address or folder as selectable text, so it can be copied.
void ShellOpenOrShow(QWidget* Parent, const QString& Target);

// The box ShellOpenOrShow shows (tests answer it themselves); empty restores the default.
using TOpenFailureBox = std::function<void(QWidget* Parent, const QString& Text)>;
void SetOpenFailureBox(TOpenFailureBox Box);
