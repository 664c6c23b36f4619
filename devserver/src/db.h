#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bound value: NULL, integer or text (blobs are not stored in the database).
using DbValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

// One prepared statement; every value goes in through a parameter, never into the SQL text.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, const DbValue& value);
    template <typename... Args> Stmt& bindAll(const Args&... args) {
        int i = 1;
        (bind(i++, DbValue(args)), ...);
        return *this;
    }
    bool step(); // true while a row is available
    void run();  // steps to completion

    bool isNull(int col) const;
    std::int64_t integer(int col) const;
    std::string text(int col) const;
    std::optional<std::string> optText(int col) const;
    std::optional<std::int64_t> optInteger(int col) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Db {
public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Commits on commit(), rolls back when left otherwise (an exception passing through).
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

private:
    Db& db_;
    bool done_ = false;
};
