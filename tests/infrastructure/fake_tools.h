#pragma once

#include "fixtures/test_environment.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace korvane::test {

// A small shell script standing in for an outside program, so discovery and parsing can
// be driven through every answer a real build might give.
inline QString write_script(const QString& folder, const QString& name, const QByteArray& body)
{
    return write_file(QDir(folder).filePath(name), QByteArrayLiteral("#!/bin/sh\n") + body, true);
}

inline QByteArray banner_script(const char* banner, int exit_code = 0)
{
    return QByteArray("echo '") + banner + "'\nexit " + QByteArray::number(exit_code) + "\n";
}

} // namespace korvane::test
