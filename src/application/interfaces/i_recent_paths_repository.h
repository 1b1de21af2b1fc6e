/*
 * Abstract store of paths kept by category, read and extended one category at a time.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

class IRecentPathsRepository {
public:
    virtual ~IRecentPathsRepository() = default;
    virtual QStringList list_all(const QString& category) const = 0;
    virtual void add(const QString& category, const QString& path) = 0;
};

} // namespace korvane
