/*
 * Draws the program's cursor pictures as vector paths, stores them as ARGB pixels by number, and
 * shows the chosen one through Qt's override cursor. RegisterCursor turns a name into a path with
 * CursorShape and rasterises it into the table; SetScreenCursor records a number and
 * ApplyScreenCursor looks it up there. A picture therefore has to be registered before its number
 * is set, or the plain arrow appears. The table and the two globals are shared without locks.
 */
#include "platform/Cursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <map>
#include <memory>

namespace platform {
namespace {

int32_t gScreenCursor = crDefault;
// True while our cursor sits on Qt's override stack, so that each push is matched by exactly one
// restore.
bool gOverridden = false;

std::map<int32_t, std::unique_ptr<TCursorPicture>>& CursorTable() {
    static std::map<int32_t, std::unique_ptr<TCursorPicture>> table;
    return table;
}

// The pictures are drawn here rather than shipped as files: black strokes
// with a white rim, so they show on any background.
void CursorArrow(QPainterPath& p, QPointF from, QPointF to) {
    p.moveTo(from);
    p.lineTo(to);
    QPointF d = to - from;
    double len = std::hypot(d.x(), d.y());
    // A zero length has no direction, and dividing by it below would spoil the barbs.
    if (len <= 0) return;
    QPointF u = d / len, n(-u.y(), u.x());
    // The barbs lie 4 back along the shaft and 3 to either side: an arrow from (16, 16) to (16, 3)
    // has u = (0, -1) and n = (1, 0), giving (19, 7) and (13, 7).
    p.moveTo(to - u * 4 + n * 3);
    p.lineTo(to);
    p.lineTo(to - u * 4 - n * 3);
}

bool CursorShape(const std::string& name, QPainterPath& path, int& hotX, int& hotY) {
    hotX = hotY = 16;
    const QPointF c(16, 16);
    if (name == "ZV_HAND_MOVE") {
        path.addRoundedRect(QRectF(9, 13, 14, 12), 3, 3);
        // Four fingers at x 9.5, 13, 16.5 and 20; the outer two start at y 8, the inner two at 6.
        for (int i = 0; i < 4; ++i)
            path.addRect(QRectF(9.5 + i * 3.5, 6 + (i == 0 || i == 3 ? 2 : 0), 2, 8));
        path.addRect(QRectF(5, 15, 5, 2));
    } else if (name == "ZV_ROTATE_3D" || name == "ZV_ROTATE_ABOUT") {
        path.addEllipse(c, 10, 5);
        CursorArrow(path, QPointF(22, 20), QPointF(25, 19));
        if (name == "ZV_ROTATE_3D")
            path.addEllipse(c, 5, 10);
        else
            path.addRect(QRectF(15, 15, 2, 2));
    } else if (name == "ZV_MOVE" || name == "ZV_MOVE_ABOUT") {
        CursorArrow(path, c, QPointF(16, 3));
        CursorArrow(path, c, QPointF(16, 29));
        CursorArrow(path, c, QPointF(3, 16));
        CursorArrow(path, c, QPointF(29, 16));
        if (name == "ZV_MOVE_ABOUT") path.addEllipse(c, 4, 4);
    } else if (name == "ZV_IN_OUT") {
        CursorArrow(path, c, QPointF(16, 4));
        CursorArrow(path, c, QPointF(16, 28));
        path.addEllipse(c, 3, 3);
    } else if (name == "ZV_FLY") {
        path.moveTo(16, 4);
        path.lineTo(18, 14);
        path.lineTo(29, 18);
        path.lineTo(18, 18);
        path.lineTo(17, 25);
        path.lineTo(21, 28);
        path.lineTo(11, 28);
        path.lineTo(15, 25);
        path.lineTo(14, 18);
        path.lineTo(3, 18);
        path.lineTo(14, 14);
        path.closeSubpath();
    } else if (name == "ZV_UP_DOWN") {
        CursorArrow(path, c, QPointF(16, 3));
        CursorArrow(path, c, QPointF(16, 29));
        path.moveTo(10, 16);
        path.lineTo(22, 16);
    } else {
        return false;
    }
    return true;
}

void ApplyScreenCursor() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (gOverridden) {
        // Qt stacks override cursors, so the old one is popped before another is pushed; otherwise
        // they would pile up and crDefault would uncover a stale one.
        QGuiApplication::restoreOverrideCursor();
        gOverridden = false;
    }
    if (gScreenCursor == crDefault) return;
    QCursor cursor;
    if (gScreenCursor == crHourGlass) {
        cursor = QCursor(Qt::WaitCursor);
    } else if (const TCursorPicture* picture = RegisteredCursor(gScreenCursor)) {
        QImage image(reinterpret_cast<const uchar*>(picture->pixels), 32, 32, QImage::Format_ARGB32);
        // The QImage only borrows the table's pixels; copy() gives Qt its own, independent of a
        // later replacement of the entry.
        cursor = QCursor(QPixmap::fromImage(image.copy()), picture->hotX, picture->hotY);
    } else {
        cursor = QCursor(Qt::ArrowCursor);
    }
    QGuiApplication::setOverrideCursor(cursor);
    gOverridden = true;
}

} // namespace

int32_t ScreenCursor() {
    return gScreenCursor;
}

void SetScreenCursor(int32_t cursor) {
    if (cursor == gScreenCursor) return;
    gScreenCursor = cursor;
    ApplyScreenCursor();
}

bool RegisterCursor(int32_t cursor, const std::string& resourceName) {
    QPainterPath path;
    int hotX = 0, hotY = 0;
    if (!CursorShape(resourceName, path, hotX, hotY)) return false;
    auto picture = std::make_unique<TCursorPicture>();
    picture->name = resourceName;
    picture->hotX = hotX;
    picture->hotY = hotY;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // The wide white stroke goes first, leaving a rim of (4 - 1.6) / 2 = 1.2 pixels on each
        // side of the black one.
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    for (int y = 0; y < 32; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < 32; ++x)
            picture->pixels[y * 32 + x] = line[x];
    }
    // Registering a number again frees the former picture, so pointers obtained from
    // RegisteredCursor for it go stale.
    CursorTable()[cursor] = std::move(picture);
    return true;
}

bool IsCursorRegistered(int32_t cursor) {
    return CursorTable().count(cursor) != 0;
}

const TCursorPicture* RegisteredCursor(int32_t cursor) {
    auto it = CursorTable().find(cursor);
    return it == CursorTable().end() ? nullptr : it->second.get();
}

} // namespace platform
