/*
 * Wraps a SQLite connection and its prepared statements so that failures come back as error
 * values. Database::open yields the connection, prepare compiles SQL against it, and the resulting
 * Statement is bound, stepped and then read column by column. A Statement keeps a plain pointer to
 * the connection for its error texts, so the Database must outlive any Statement still in use.
 */
#include "workspace/config/sqlite.h"

#include <sqlite3.h>

namespace workspace::sqlite {
namespace {

Error error_of(sqlite3* db, int code)
{
    // Prefers the connection's own message, which is more specific; without a handle only the
    // result code is left to describe.
    if (db)
        return Error(sqlite3_errmsg(db));
    return Error(sqlite3_errstr(code));
}

const char* type_name(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "integer";
    case SQLITE_FLOAT:
        return "real";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "blob";
    default:
        return "null";
    }
}

} // namespace

void Database::Closer::operator()(sqlite3* db) const
{
    // Unlike sqlite3_close, this accepts a connection with unfinalized statements and puts off the
    // real close until the last one is finalized.
    sqlite3_close_v2(db);
}

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Result<Database> Database::open(const std::filesystem::path& path)
{
    sqlite3* raw = nullptr;
    // NOMUTEX leaves out the per-connection lock, so a connection and its statements must not be
    // used by two threads at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Database database(raw); // a failed open still hands out a handle that must be closed
    if (code != SQLITE_OK)
        return std::unexpected(error_of(raw, code));
    sqlite3_extended_result_codes(raw, 1);
    return database;
}

Result<void> Database::execute(std::string_view sql)
{
    auto statement = TRY(prepare(sql));
    return statement.run();
}

Result<Statement> Database::prepare(std::string_view sql)
{
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int code = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (code != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected(error_of(db_.get(), code));
    }
    // SQLite reports success but gives no statement for empty text or a lone comment; failing here
    // keeps a null out of Statement.
    if (!raw)
        return platform::fail("empty statement");
    return Statement(db_.get(), raw);
}

Error Statement::last_error() const
{
    // The message belongs to the connection's latest call, so it must be read before another call
    // replaces it.
    return Error(sqlite3_errmsg(db_));
}

Error Statement::type_error(int index, const char* wanted) const
{
    // The name can be null, hence the "?". Reading a text column "id" at 0 as an integer gives
    // "invalid column type text at index 0 (id), expected integer".
    const char* name = sqlite3_column_name(statement_.get(), index);
    return Error("invalid column type " + std::string(type_name(sqlite3_column_type(statement_.get(), index)))
        + " at index " + std::to_string(index) + " (" + (name ? name : "?") + "), expected " + wanted);
}

Result<void> Statement::bind(int index, int64_t value)
{
    if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK)
        return std::unexpected(last_error());
    return {};
}

Result<void> Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(statement_.get(), index, value) != SQLITE_OK)
        return std::unexpected(last_error());
    return {};
}

Result<void> Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view need not outlive this
    // call.
    if (sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK)
        return std::unexpected(last_error());
    return {};
}

Result<bool> Statement::step()
{
    int code = sqlite3_step(statement_.get());
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    return std::unexpected(last_error());
}

Result<void> Statement::run()
{
    while (TRY(step())) { }
    return {};
}

Result<int64_t> Statement::column_int64(int index) const
{
    if (sqlite3_column_type(statement_.get(), index) != SQLITE_INTEGER)
        return std::unexpected(type_error(index, "integer"));
    return sqlite3_column_int64(statement_.get(), index);
}

Result<double> Statement::column_double(int index) const
{
    int type = sqlite3_column_type(statement_.get(), index);
    // An integer 3 reads as 3.0, but the text "3" is refused.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return std::unexpected(type_error(index, "real"));
    return sqlite3_column_double(statement_.get(), index);
}

Result<std::string> Statement::column_text(int index) const
{
    if (sqlite3_column_type(statement_.get(), index) != SQLITE_TEXT)
        return std::unexpected(type_error(index, "text"));
    // Fetched before the byte count, so that the count describes this UTF-8 form; using it also
    // keeps embedded NULs.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), index));
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_.get(), index)));
}

} // namespace workspace::sqlite
