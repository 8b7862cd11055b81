#pragma once
// The hourglass (or another busy shape) for the life of the object, also when the work ends by an error.
#include <QApplication>

class TWaitCursor {
public:
    explicit TWaitCursor(Qt::CursorShape Shape = Qt::WaitCursor) { QApplication::setOverrideCursor(Shape); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
