#pragma once

// A thin RAII layer over the SQLite C API: a connection, prepared statements with bound
// parameters, and typed column reads that fail instead of converting silently.

#include "platform/base/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace workspace::sqlite {

class Statement;

class Database {
public:
    // Opens (creating when missing) the file at `path` for reading and writing; fails with
    // SQLite's message.
    [[nodiscard]] static Result<Database> open(const std::filesystem::path& path);

    // Runs one statement without parameters, ignoring any rows.
    [[nodiscard]] Result<void> execute(std::string_view sql);
    [[nodiscard]] Result<Statement> prepare(std::string_view sql);

    sqlite3* handle() const { return db_.get(); }

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    explicit Database(sqlite3* db)
        : db_(db)
    {
    }
    std::unique_ptr<sqlite3, Closer> db_;
};

// A prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
public:
    [[nodiscard]] Result<void> bind(int index, int64_t value);
    [[nodiscard]] Result<void> bind(int index, double value);
    [[nodiscard]] Result<void> bind(int index, std::string_view text);

    // Advances to the next row: true while a row is available, false when done.
    [[nodiscard]] Result<bool> step();
    // Steps to completion, for statements that return no rows.
    [[nodiscard]] Result<void> run();

    // Typed reads of the current row; a value of another type (NULL included) fails.
    [[nodiscard]] Result<int64_t> column_int64(int index) const;
    // Accepts a floating-point or integer value.
    [[nodiscard]] Result<double> column_double(int index) const;
    [[nodiscard]] Result<std::string> column_text(int index) const;

private:
    friend class Database;
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    Statement(sqlite3* db, sqlite3_stmt* statement)
        : db_(db)
        , statement_(statement)
    {
    }
    Error last_error() const;
    Error type_error(int index, const char* wanted) const;

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

} // namespace workspace::sqlite
