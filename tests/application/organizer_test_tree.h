#pragma once

#include "fixtures/test_environment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <initializer_list>
#include <stdexcept>
#include <utility>

// Small real folder trees for the organizer tests.
namespace korvane::test {

inline QString in(const QString& folder, const QString& relative) { return QDir(folder).filePath(relative); }
inline QString in(const QString& folder, const char* relative) { return in(folder, QString::fromUtf8(relative)); }

// Texts of a table of cases; the build allows no implicit conversion from char strings.
inline QString text(const char* utf8) { return QString::fromUtf8(utf8); }
inline QStringList texts(std::initializer_list<const char*> utf8)
{
    QStringList list;
    for (const char* item : utf8)
        list.append(QString::fromUtf8(item));
    return list;
}

// A file of the given content, last modified at `when` (local time) when that is valid.
inline QString make_file(const QString& path, const QByteArray& content = "x", const QDateTime& when = {})
{
    const QString written = write_file(path, content);
    if (when.isValid()) {
        QFile file(written);
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(when, QFileDevice::FileModificationTime))
            throw std::runtime_error("cannot set the modification time");
    }
    return written;
}

// Every file under a folder, as paths relative to it, sorted; hidden files included.
inline QStringList tree_of(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

inline QByteArray content_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
}

inline bool running_as_root() { return geteuid() == 0; }

// Takes write permission from a folder for the length of a test.
class ReadOnlyFolder final {
public:
    explicit ReadOnlyFolder(QString path) : _path(std::move(path))
    {
        QFile::setPermissions(_path, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~ReadOnlyFolder() { QFile::setPermissions(_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QString _path;
};

} // namespace korvane::test
