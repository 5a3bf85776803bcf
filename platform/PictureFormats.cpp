/*
 * Asks Qt's image reader at run time, so the list depends on the image plug-ins Qt finds.
 */
#include "platform/PictureFormats.h"

#include <QImageReader>

namespace platform {
std::vector<std::string> PictureFileExtensions() {
    std::vector<std::string> result;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        result.push_back(format.toLower().toStdString());
    return result;
}
} // namespace platform
