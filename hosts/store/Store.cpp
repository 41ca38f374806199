/*
 * Picks the storage backend from the prefix of `where`: either PostgreSQL scheme selects that
 * store, everything else is an SQLite path.
 */
#include "Store.h"

#include <ctime>

namespace store {

std::unique_ptr<Store> OpenStore(const std::string& where, bool reader) {
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
        return OpenPostgresStore(where, reader);
    return OpenSqliteStore(where, reader);
}

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace store
