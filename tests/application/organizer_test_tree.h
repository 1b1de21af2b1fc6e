#pragma once

#include "fixtures/read_only_folder.h"
#include "fixtures/test_environment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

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

// An empty source folder and an empty destination folder for each test.
class OrganizerTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = make_temp_dir(QStringLiteral("src"));
        destination = make_temp_dir(QStringLiteral("dst"));
    }

    QString source;
    QString destination;
};

} // namespace korvane::test
