#include "domain/path_record.h"

#include <QByteArray>
#include <QFile>

namespace korvane {

// Windows names are UTF-16 and always come back whole from UTF-8, while QFile's encoding
// there is the ANSI code page, which cannot hold every name.
std::string path_record(const QString& path)
{
#ifdef _WIN32
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString path_from_record(const std::string& record)
{
#ifdef _WIN32
    return QString::fromStdString(record);
#else
    return QFile::decodeName(QByteArray::fromStdString(record));
#endif
}

QString path_in(const JsonMap& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || !found->is_string())
        return {};
    return path_from_record(found->get<std::string>());
}

} // namespace korvane
