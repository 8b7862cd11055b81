#pragma once
// Where a window of a given size goes: centred on a point, kept inside the free part of
// its screen where it fits.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

inline QRect CentredWithin(QSize Size, QPoint Centre, const QRect& Free) {
    QRect Place(QPoint(0, 0), Size);
    Place.moveCenter(Centre);
    Place.moveLeft(std::clamp(Place.left(), Free.left(), std::max(Free.left(), Free.right() + 1 - Place.width())));
    Place.moveTop(std::clamp(Place.top(), Free.top(), std::max(Free.top(), Free.bottom() + 1 - Place.height())));
    return Place;
}
