/*
 * Moves UTF-8 text between std::string and the Qt clipboard, checking first that a QGuiApplication
 * exists, because QGuiApplication::clipboard() cannot be used without one.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

bool SetClipboardText(const std::string& text) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    return true;
}

std::string ClipboardText() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    return QGuiApplication::clipboard()->text().toStdString();
}

} // namespace platform
