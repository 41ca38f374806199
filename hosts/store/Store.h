// Where conversation records are kept: an SQLite file for one process, or a
// PostgreSQL database that several processes share. Every call may come from
// any thread; an implementation serialises them on its one connection.
#ifndef STORE_STORE_H
#define STORE_STORE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConversationRecord.h"

namespace store {

// The store cannot do what was asked (unreachable, full, corrupt, newer).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;

    // What the log calls it (a file name, or the database without password).
    virtual std::string Name() const = 0;

    // Writes every record of the batch in one transaction. A record of a
    // conversation whose lease `owner` no longer holds is not written; its
    // token is added to `lost` instead. Throws StoreError.
    virtual void Save(const std::vector<const ConversationRecord*>& batch, const std::string& owner,
                      std::vector<std::string>& lost) = 0;
    // The record of `token`, or nothing. Throws StoreError.
    virtual std::optional<ConversationRecord> Load(const std::string& token) = 0;

    // Takes or renews the right to drive `token` for `ttl`: false while
    // another owner holds an unexpired lease. Throws StoreError.
    virtual bool TakeLease(const std::string& token, const std::string& owner, std::chrono::seconds ttl) = 0;
    virtual void RenewLeases(const std::string& owner, std::chrono::seconds ttl) = 0;
    virtual void ReleaseLease(const std::string& token, const std::string& owner) = 0;

    // Deletes the conversations last written before `unixSeconds`; returns
    // how many. Throws StoreError.
    virtual std::size_t DeleteOlderThan(std::int64_t unixSeconds) = 0;
};

// The schema this program reads and writes. A database at a later version
// is refused: an older program must not write rows it does not understand.
constexpr int kSchemaVersion = 2;

// `where` is a postgresql:// (or postgres://) URL, or an SQLite file's path
// (its folder must exist). Creates or migrates the schema, unless `reader`:
// then only reads, beside a running server. Throws StoreError with a message
// for the operator.
std::unique_ptr<Store> OpenStore(const std::string& where, bool reader = false);

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, bool reader);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, bool reader);

std::int64_t UnixNow();

}  // namespace store

#endif
