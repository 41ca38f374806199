// Dialog layouts are written in dialog units. A classic 8-point dialog font
// makes a unit 1.5 pixels across and 1.625 pixels down; one fixed pair keeps
// every layout as it was drawn, whatever font the desktop prefers.
#ifndef IM_DIALOGUNITS_H
#define IM_DIALOGUNITS_H

#include <cmath>

#include <QRect>
#include <QSize>

namespace im {

inline int DialogX(int units) { return static_cast<int>(std::lround(units * 1.5)); }
inline int DialogY(int units) { return static_cast<int>(std::lround(units * 1.625)); }

// Edges are rounded, not sizes, so that neighbouring controls stay flush.
inline QRect DialogRect(int left, int top, int width, int height) {
    const int x = DialogX(left);
    const int y = DialogY(top);
    return QRect(x, y, DialogX(left + width) - x, DialogY(top + height) - y);
}

inline QSize DialogSize(int width, int height) { return QSize(DialogX(width), DialogY(height)); }

}  // namespace im

#endif
