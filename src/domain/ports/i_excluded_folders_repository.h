/*
 * Abstract interface to the excluded folder paths: callers change the list and ask about a path
 * without knowing how it is kept.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

class IExcludedFoldersRepository {
public:
    virtual ~IExcludedFoldersRepository() = default;
    virtual QStringList list_all() const = 0;
    virtual void add(const QString& folder_path) = 0;
    virtual void remove(const QString& folder_path) = 0;
    virtual bool is_excluded(const QString& path) const = 0;
};

} // namespace korvane
