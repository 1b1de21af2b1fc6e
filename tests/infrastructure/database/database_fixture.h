#pragma once

#include "fixtures/test_environment.h"
#include "infrastructure/database/database_connection.h"

#include <QDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

// A freshly migrated database file in its own temporary folder, opened directly rather
// than through the process-wide instance so tests never share state.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _db_path = QDir(make_temp_dir(QStringLiteral("db"))).filePath(QStringLiteral("test.db"));
        _db = std::make_shared<DatabaseConnection>(_db_path);
    }

    SQLite::Database& sql() { return _db->connection(); }

    // Runs one statement with text parameters bound in order.
    void exec(const std::string& statement, const std::vector<std::string>& params = {})
    {
        SQLite::Statement query(sql(), statement);
        for (std::size_t i = 0; i < params.size(); ++i)
            query.bind(static_cast<int>(i) + 1, params[i]);
        query.exec();
    }

    std::int64_t count(const std::string& table)
    {
        return sql().execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
    }

    // The first column of every row of a query, as text (null reads as "<null>").
    std::vector<std::string> column(const std::string& statement) { return column_of(sql(), statement); }

    static std::vector<std::string> column_of(SQLite::Database& db, const std::string& statement)
    {
        SQLite::Statement query(db, statement);
        std::vector<std::string> values;
        while (query.executeStep())
            values.push_back(query.isColumnNull(0) ? std::string("<null>") : query.getColumn(0).getString());
        return values;
    }

    QString _db_path;
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane::test
