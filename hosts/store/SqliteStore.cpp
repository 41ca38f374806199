// The embedded store: one SQLite file in WAL mode, held by one process (an
// exclusive lock on the file says so to a second one), so that its leases
// are the process's own.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>

#include "Store.h"

namespace store {

namespace {

// Entry i leads from version i to i + 1. Each entry must end in a semicolon, because Migrate
// appends another statement to it.
constexpr const char* kMigrations[] = {
    // 1: the conversations, one row each.
    "CREATE TABLE conversations (token TEXT PRIMARY KEY, seed INTEGER NOT NULL, me TEXT NOT NULL,"
    " partner TEXT NOT NULL, role TEXT NOT NULL, events TEXT NOT NULL, waiting TEXT NOT NULL, ticks INTEGER NOT NULL,"
    " outcome TEXT NOT NULL, ending TEXT NOT NULL, played BIGINT NOT NULL, created INTEGER NOT NULL, updated INTEGER "
    "NOT NULL);"
    "CREATE INDEX conversations_updated ON conversations (updated);",
    // 2: the content each conversation was played with.
    "ALTER TABLE conversations ADD COLUMN content TEXT NOT NULL DEFAULT '';",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

// Owns one prepared statement and finalizes it at the end of its scope. Parameters count from 1
// and columns from 0, as in SQLite itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        // After a failed prepare SQLite leaves the pointer null, so there is nothing to finalize
        // when the constructor throws.
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* operator*() const { return statement; }
    void Text(int i, const std::string& text) const {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. Save binds temporaries that are
        // gone before the statement runs, so a plain pointer would dangle.
        sqlite3_bind_text(statement, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Integer(int i, std::int64_t value) const { sqlite3_bind_int64(statement, i, value); }
    std::string Column(int i) const {
        // The text is fetched before its length, the order SQLite asks for, since the first call
        // may convert the value. The pointer is good only until the next step, so a copy is
        // returned; null becomes an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i))) : std::string();
    }

private:
    sqlite3_stmt* statement = nullptr;
};

// One connection, opened without SQLite's own locking, so the mutex here is what keeps threads
// apart. A writer also holds a file lock for its whole life; a reader takes none and can work
// beside it.
class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& path, bool reader) : path(path) {
        const int mode = reader ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(path.c_str(), &db, mode | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a connection even when opening fails. It carries the reason
            // and still has to be closed; it is null only when there was no memory for it.
            const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw StoreError("cannot open the store " + path + ": " + reason);
        }
        // The destructor does not run for a constructor that throws, so the handler below closes
        // the file and the connection itself.
        try {
            if (reader) {
                sqlite3_busy_timeout(db, 5000);
                version = ReadVersion();
                if (version > kSchemaVersion) Migrate(version);  // only to refuse it
                // A reader stops here: what follows locks, migrates or changes settings of the
                // file.
                return;
            }
            // The lock belongs to this descriptor and goes when it is closed, also when the
            // process dies, so no stale lock has to be cleared. O_CLOEXEC keeps a started program
            // from inheriting it, and LOCK_NB refuses at once instead of waiting.
            lock = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0)
                throw StoreError("the store " + path + " is in use by another process");
            sqlite3_busy_timeout(db, 5000);
            version = ReadVersion();
            // SQLite may open a file it cannot write as read-only without reporting an error, so
            // that has to be asked for.
            if (sqlite3_db_readonly(db, "main") == 1)
                throw StoreError("the store " + path + " is read-only: conversations could not be kept");
            Migrate(version);
            version = kSchemaVersion;
            // The journal mode is stored in the file, so it is changed only after Migrate has
            // accepted the file as one of ours.
            Run("PRAGMA journal_mode=WAL", "cannot switch the store to its journal");
            // In WAL mode FULL syncs the log at each commit, so a record reported as written also
            // survives a power failure.
            Run("PRAGMA synchronous=FULL", "cannot set the store's synchronous mode");
        } catch (...) {
            if (lock >= 0) ::close(lock);
            sqlite3_close(db);
            throw;
        }
    }

    ~SqliteStore() override {
        // The statement goes first, as sqlite3_close refuses a connection that still has one. The
        // file lock goes last, so that another process cannot start before SQLite is done with the
        // file.
        upsertStatement.reset();
        sqlite3_close(db);
        if (lock >= 0) ::close(lock);
    }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::string Name() const override { return path; }

    void Save(const std::vector<const ConversationRecord*>& batch, const std::string&,
              std::vector<std::string>&) override {
        const std::lock_guard<std::mutex> hold(mutex);
        // Takes the write lock right away, so waiting for another connection happens here and not
        // halfway through the rows. It stands before the try because there is nothing to roll back
        // if it fails.
        Run("BEGIN IMMEDIATE", "cannot write to the store");
        try {
            // Prepared once: parsing it again for every commit costs more than the rows.
            if (!upsertStatement)
                upsertStatement = std::make_unique<Statement>(
                    db,
                    "INSERT INTO conversations (token, seed, me, partner, role, events, waiting, ticks, outcome,"
                    " ending, played, created, updated, content) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
                    " ?11, ?12, ?13, ?14) ON CONFLICT (token) DO UPDATE SET me = ?3, partner = ?4, role = ?5,"
                    " events = ?6, waiting = ?7, ticks = ?8, outcome = ?9, ending = ?10, played = ?11,"
                    " updated = ?13, content = ?14");
            const Statement& upsert = *upsertStatement;
            // Each pass binds all 14 parameters again, since a reset keeps the old values. For a
            // token already stored the update leaves out seed and created, which keep their first
            // values.
            for (const ConversationRecord* record : batch) {
                upsert.Text(1, record->token);
                upsert.Integer(2, record->seed);
                upsert.Text(3, record->me);
                upsert.Text(4, record->partner);
                upsert.Text(5, record->role);
                upsert.Text(6, EncodeEvents(record->events));
                upsert.Text(7, EncodeLines(record->waiting));
                upsert.Integer(8, record->ticks);
                upsert.Text(9, record->outcome);
                upsert.Text(10, record->ending);
                upsert.Integer(11, record->playedMs);
                upsert.Integer(12, record->created);
                upsert.Integer(13, record->updated);
                upsert.Text(14, record->content);
                const int step = sqlite3_step(*upsert);
                // Reset on success and on failure alike, so that the statement can take the next
                // row or be used by the next Save.
                sqlite3_reset(*upsert);
                if (step != SQLITE_DONE) Fail("cannot write to the store");
            }
            Run("COMMIT", "cannot write to the store");
        } catch (...) {
            // Called directly and unchecked: SQLite may have rolled back by itself already, and an
            // error from here would hide the first one.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::optional<ConversationRecord> Load(const std::string& token) override {
        const std::lock_guard<std::mutex> hold(mutex);
        // A reader beside an older program finds no content column: unknown.
        const Statement select(db, version >= 2 ? "SELECT seed, me, partner, role, events, waiting, ticks, outcome,"
                                                  " ending, played, created, updated, content FROM conversations"
                                                  " WHERE token = ?1"
                                                : "SELECT seed, me, partner, role, events, waiting, ticks, outcome,"
                                                  " ending, played, created, updated, '' FROM conversations"
                                                  " WHERE token = ?1");
        // The statement is declared after the lock, so it is finalized before the mutex is given
        // up.
        select.Text(1, token);
        const int step = sqlite3_step(*select);
        // No row at the first step means that the token is unknown. The token is the primary key,
        // so no second step is needed.
        if (step == SQLITE_DONE) return std::nullopt;
        if (step != SQLITE_ROW) Fail("cannot read the store");
        ConversationRecord record;
        record.token = token;
        record.seed = static_cast<std::uint32_t>(sqlite3_column_int64(*select, 0));
        record.me = select.Column(1);
        record.partner = select.Column(2);
        record.role = select.Column(3);
        try {
            record.events = DecodeEvents(select.Column(4));
            record.waiting = DecodeLines(select.Column(5));
        } catch (const std::runtime_error& error) {
            throw StoreError("the stored conversation " + token + " is damaged: " + error.what());
        }
        record.ticks = sqlite3_column_int(*select, 6);
        record.outcome = select.Column(7);
        record.ending = select.Column(8);
        record.playedMs = sqlite3_column_int64(*select, 9);
        record.created = sqlite3_column_int64(*select, 10);
        record.updated = sqlite3_column_int64(*select, 11);
        record.content = select.Column(12);
        return record;
    }

    // One process holds the file, so every lease is its own.
    bool TakeLease(const std::string&, const std::string&, std::chrono::seconds) override { return true; }
    // These do nothing, so that the journal can renew and release without knowing which kind of
    // store it has.
    void RenewLeases(const std::string&, std::chrono::seconds) override {}
    void ReleaseLease(const std::string&, const std::string&) override {}

    std::size_t DeleteOlderThan(std::int64_t unixSeconds) override {
        const std::lock_guard<std::mutex> hold(mutex);
        const Statement remove(db, "DELETE FROM conversations WHERE updated < ?1");
        remove.Integer(1, unixSeconds);
        if (sqlite3_step(*remove) != SQLITE_DONE) Fail("cannot delete old conversations from the store");
        // Read under the same lock as the delete; another statement in between would replace the
        // count.
        return static_cast<std::size_t>(sqlite3_changes(db));
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        // The message describes the latest SQLite call on this connection, so this has to come
        // before any clean-up such as a rollback.
        throw StoreError(what + " " + path + ": " + sqlite3_errmsg(db));
    }

    void Run(const char* sql, const std::string& what) const {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(what);
    }

    int Version() const {
        // A number in the file's header, 0 in a new database, so the version needs no table of its
        // own.
        const Statement pragma(db, "PRAGMA user_version");
        if (sqlite3_step(*pragma) != SQLITE_ROW) Fail("cannot read the store");
        return sqlite3_column_int(*pragma, 0);
    }

    int ReadVersion() const {
        try {
            return Version();
        } catch (const StoreError&) {
            // Most often a file that is not a database at all: say so, and
            // leave it as it is for whoever can look at it.
            throw StoreError("the store " + path + " cannot be read (" + sqlite3_errmsg(db) +
                             "); it is left untouched: move it away or name another --state-dir");
        }
    }

    void Migrate(int from) {
        if (from > kSchemaVersion)
            throw StoreError("the store " + path + " has schema version " + std::to_string(from) +
                             ", newer than this program's " + std::to_string(kSchemaVersion) +
                             ": run a newer sundertalk-web, or name another --state-dir");
        // Version 0 can mean a new file or the database of another program that does not use the
        // number. Only one without any tables or indexes is taken as new.
        if (from == 0) {
            const Statement tables(db, "SELECT count(*) FROM sqlite_master");
            if (sqlite3_step(*tables) != SQLITE_ROW) Fail("cannot read the store");
            if (sqlite3_column_int(*tables, 0) != 0)
                throw StoreError("the store " + path +
                                 " is a database of something else; it is left untouched: name another --state-dir");
        }
        // Each step is its own transaction, holding the change and its number. From version 1 it
        // runs the ALTER TABLE and sets user_version to 2; if it fails, both are undone, and the
        // next start goes on from the last finished step.
        for (; from < kSchemaVersion; ++from) {
            Run("BEGIN IMMEDIATE", "cannot migrate the store");
            const std::string step =
                std::string(kMigrations[from]) + "PRAGMA user_version = " + std::to_string(from + 1) + ";";
            if (sqlite3_exec(db, step.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                // Copied before the rollback, which would replace the message.
                const std::string reason = sqlite3_errmsg(db);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw StoreError("cannot migrate the store " + path + ": " + reason);
            }
            Run("COMMIT", "cannot migrate the store");
        }
    }

    const std::string path;
    sqlite3* db = nullptr;
    // Empty until the first Save, and then reused under the mutex.
    std::unique_ptr<Statement> upsertStatement;
    int version = 0;  // of the file's schema
    // Descriptor that holds the file lock; it stays -1 in a reader.
    int lock = -1;
    std::mutex mutex;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, bool reader) {
    return std::make_unique<SqliteStore>(path, reader);
}

}  // namespace store
