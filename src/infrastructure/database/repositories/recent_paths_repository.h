#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace korvane {

class DatabaseConnection;

// Recently used paths per category (recent_paths table).
class RecentPathsRepository final {
public:
    // Only the listing is limited; older rows stay in the table.
    static constexpr int MAX_PER_CATEGORY = 20;

    explicit RecentPathsRepository(std::shared_ptr<DatabaseConnection> db);

    // Most recently accessed first, at most MAX_PER_CATEGORY.
    QStringList list_all(const QString& category) const;
    // Inserts the path, or marks an existing one as accessed now.
    void add(const QString& category, const QString& path);

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
