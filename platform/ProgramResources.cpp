#include "platform/ProgramResources.h"

#include <QFile>
#include <QString>

namespace platform {

bool ReadProgramResource(const std::string& type, const std::string& name, std::string& bytes) {
    // Names with a folder separator would reach other resources than the type's own.
    if (type.find('/') != std::string::npos || name.find('/') != std::string::npos) return false;
    QFile file(QString::fromStdString(":/resources/" + type + "/" + name));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    bytes.assign(data.constData(), size_t(data.size()));
    return true;
}

} // namespace platform
