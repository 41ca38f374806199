// The shared store: PostgreSQL, one row per conversation keyed by its token,
// and a lease row per conversation being driven, so that two processes never
// drive the same one: a process writes a conversation only while it holds
// the lease, and a lease whose process died expires.
#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "Store.h"

namespace store {

namespace {

// Entry i takes a database from version i to i + 1. Databases that have passed an entry do not run
// it again, so a change to the schema goes into a new entry at the end and not into an old one.
constexpr const char* kMigrations[] = {
    // 1: the conversations and their leases.
    "CREATE TABLE conversations (token TEXT PRIMARY KEY, seed BIGINT NOT NULL, me TEXT NOT NULL,"
    " partner TEXT NOT NULL, role TEXT NOT NULL, events TEXT NOT NULL, waiting TEXT NOT NULL, ticks INTEGER NOT NULL,"
    " outcome TEXT NOT NULL, ending TEXT NOT NULL, played BIGINT NOT NULL, created BIGINT NOT NULL, updated BIGINT NOT "
    "NULL);"
    "CREATE INDEX conversations_updated ON conversations (updated);"
    "CREATE TABLE leases (token TEXT PRIMARY KEY, owner TEXT NOT NULL, expires TIMESTAMPTZ NOT NULL);"
    "CREATE INDEX leases_owner ON leases (owner);",
    // 2: the content each conversation was played with.
    "ALTER TABLE conversations ADD COLUMN content TEXT NOT NULL DEFAULT '';",
};
// Migrate indexes the array up to kSchemaVersion, so the two have to grow together.
static_assert(std::size(kMigrations) == kSchemaVersion);

// Any key that serialises schema changes between processes starting at once.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7316289)";

// Owns one libpq result. Copying is deleted because two owners would clear the same result twice.
// A null result, which libpq returns when it runs out of memory, is fine here: PQclear ignores it,
// and Check sees it as a fatal error.
struct Result {
    explicit Result(PGresult* result) : result(result) {}
    ~Result() { PQclear(result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* result;
};

// The URL with any password blanked, for the log.
std::string Redacted(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t at = url.find('@');
    if (scheme == std::string::npos || at == std::string::npos) return url;
    // The search starts behind the three characters of "://", whose own colon would be found first
    // otherwise. In user:pw@host the text between the colon and the @ becomes ***. In
    // user@host:5432 the colon lies beyond the @, so there is nothing to blank.
    const std::size_t colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

// One connection serves all callers, and libpq does not allow two threads to use a connection at
// the same time. So each public operation on the database takes the mutex, then calls Ready, then
// sends its statement. The private helpers take no lock and count on the caller holding it, since
// the mutex is not recursive.
class PostgresStore final : public Store {
public:
    // A writer brings the schema up to date; a reader changes nothing and just learns which
    // version it has to read.
    PostgresStore(const std::string& url, bool reader) : url(url), name(Redacted(url)) {
        Connect();
        if (reader)
            CheckVersion();
        else
            Migrate();
    }
    ~PostgresStore() override { PQfinish(db); }
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    std::string Name() const override { return name; }

    // One statement per batch (one round trip): it takes or renews the lease
    // of every conversation in it and writes those it holds, and names the
    // tokens another owner holds. The journal hands in each token once.
    void Save(const std::vector<const ConversationRecord*>& batch, const std::string& owner,
              std::vector<std::string>& lost) override {
        const std::lock_guard<std::mutex> hold(mutex);
        Ready();
        // A single statement is atomic by itself, so the two extra round trips of a transaction
        // are spent only on larger batches. With 4500 records there are three statements, for 0 to
        // 1999, 2000 to 3999 and 4000 to 4499, and they must succeed or fail together.
        const bool several = batch.size() > kRowsPerStatement;
        if (several) Exec("BEGIN", "cannot write to the store");
        try {
            for (std::size_t first = 0; first < batch.size(); first += kRowsPerStatement)
                SaveRows(batch, first, std::min(batch.size(), first + kRowsPerStatement), owner, lost);
            if (several) Exec("COMMIT", "cannot write to the store");
        } catch (...) {
            // The result is dropped unchecked, so that the caller gets the first error and not one
            // from the rollback, which fails too when the connection is gone.
            if (several) PQclear(PQexec(db, "ROLLBACK"));
            throw;
        }
    }

    std::optional<ConversationRecord> Load(const std::string& token) override {
        const std::lock_guard<std::mutex> hold(mutex);
        Ready();
        // Values travel as text parameters beside the statement, so a token needs no quoting and
        // cannot change the SQL.
        const char* values[] = {token.c_str()};
        // A reader beside an older program finds no content column: unknown.
        const Result found(PQexecParams(db,
                                        version >= 2 ? "SELECT seed, me, partner, role, events, waiting, ticks,"
                                                       " outcome, ending, played, created, updated, content FROM"
                                                       " conversations WHERE token = $1"
                                                     : "SELECT seed, me, partner, role, events, waiting, ticks,"
                                                       " outcome, ending, played, created, updated, '' FROM"
                                                       " conversations WHERE token = $1",
                                        1, nullptr, values, nullptr, nullptr, 0));
        Check(found, PGRES_TUPLES_OK, "cannot read the store");
        // The token is the primary key, so there is one row or none, and none is a normal answer
        // rather than an error.
        if (PQntuples(found.result) == 0) return std::nullopt;
        // Results come in text format, which is why the numbers below are parsed. The table's
        // columns are all NOT NULL, so no field needs a null check.
        const auto at = [&](int column) { return std::string(PQgetvalue(found.result, 0, column)); };
        ConversationRecord record;
        record.token = token;
        // The column is BIGINT because an unsigned 32-bit seed can reach 4294967295, more than
        // PostgreSQL's signed INTEGER holds.
        record.seed = static_cast<std::uint32_t>(std::stoull(at(0)));
        record.me = at(1);
        record.partner = at(2);
        record.role = at(3);
        // A decoding error becomes a StoreError that names the conversation, so the caller can
        // tell which row cannot be used.
        try {
            record.events = DecodeEvents(at(4));
            record.waiting = DecodeLines(at(5));
        } catch (const std::runtime_error& error) {
            throw StoreError("the stored conversation " + token + " is damaged: " + error.what());
        }
        record.ticks = std::stoi(at(6));
        record.outcome = at(7);
        record.ending = at(8);
        record.playedMs = std::stoll(at(9));
        record.created = std::stoll(at(10));
        record.updated = std::stoll(at(11));
        record.content = at(12);
        return record;
    }

    bool TakeLease(const std::string& token, const std::string& owner, std::chrono::seconds ttl) override {
        const std::lock_guard<std::mutex> hold(mutex);
        Ready();
        // Remembered for SaveRows, which takes and renews leases too but gets no duration from its
        // caller.
        leaseTtl = ttl;
        return Lease(token, owner, ttl);
    }

    // The caller must hold the mutex and have called Ready, as TakeLease does.
    bool Lease(const std::string& token, const std::string& owner, std::chrono::seconds ttl) const {
        const std::string seconds = std::to_string(ttl.count());
        const char* values[] = {token.c_str(), owner.c_str(), seconds.c_str()};
        // A free token is inserted. A token with a lease is updated only if the lease is the
        // caller's or has expired; otherwise the WHERE leaves the row alone and the count is 0. If
        // A's lease runs to second 10, B gets 0 at second 5 and 1 at second 10. Doing it in one
        // statement leaves no gap between looking and taking, and now() is the server's clock, so
        // the processes' clocks need not agree.
        const Result taken(PQexecParams(
            db,
            "INSERT INTO leases (token, owner, expires) VALUES ($1, $2, now() + make_interval(secs => $3::int))"
            " ON CONFLICT (token) DO UPDATE SET owner = EXCLUDED.owner, expires = EXCLUDED.expires"
            " WHERE leases.owner = EXCLUDED.owner OR leases.expires <= now()",
            3, nullptr, values, nullptr, nullptr, 0));
        Check(taken, PGRES_COMMAND_OK, "cannot take a lease in the store");
        return std::string(PQcmdTuples(taken.result)) == "1";
    }

    void RenewLeases(const std::string& owner, std::chrono::seconds ttl) override {
        const std::lock_guard<std::mutex> hold(mutex);
        Ready();
        leaseTtl = ttl;
        const std::string seconds = std::to_string(ttl.count());
        const char* values[] = {owner.c_str(), seconds.c_str()};
        // A lease that has already expired is not revived here, since another process is entitled
        // to it by then. It has to be won again through Lease or SaveRows. An owner without leases
        // updates no rows, which is no error.
        const Result renewed(PQexecParams(
            db,
            "UPDATE leases SET expires = now() + make_interval(secs => $2::int) WHERE owner = $1 AND expires > now()",
            2, nullptr, values, nullptr, nullptr, 0));
        Check(renewed, PGRES_COMMAND_OK, "cannot renew the leases in the store");
    }

    void ReleaseLease(const std::string& token, const std::string& owner) override {
        const std::lock_guard<std::mutex> hold(mutex);
        Ready();
        const char* values[] = {token.c_str(), owner.c_str()};
        // The owner is part of the condition, so a process that lost its lease cannot delete the
        // one its successor holds. Deleting nothing counts as success.
        const Result released(PQexecParams(db, "DELETE FROM leases WHERE token = $1 AND owner = $2", 2, nullptr, values,
                                           nullptr, nullptr, 0));
        Check(released, PGRES_COMMAND_OK, "cannot release a lease in the store");
    }

    std::size_t DeleteOlderThan(std::int64_t unixSeconds) override {
        const std::lock_guard<std::mutex> hold(mutex);
        Ready();
        const std::string before = std::to_string(unixSeconds);
        const char* values[] = {before.c_str()};
        // The comparison is strict: a conversation updated exactly at the limit stays.
        const Result removed(
            PQexecParams(db, "DELETE FROM conversations WHERE updated < $1", 1, nullptr, values, nullptr, nullptr, 0));
        Check(removed, PGRES_COMMAND_OK, "cannot delete old conversations from the store");
        // Leases of processes long gone are of no use to anyone.
        Exec("DELETE FROM leases WHERE expires < now() - interval '1 hour'", "cannot delete old leases from the store");
        // Counts the conversations alone. The first result is still valid after the second
        // statement, because a libpq result does not depend on later commands.
        return std::stoul(PQcmdTuples(removed.result));
    }

private:
    // Rows go as one array per column: a statement of any size has 16 parameters.
    static constexpr std::size_t kRowsPerStatement = 2000;

    void SaveRows(const std::vector<const ConversationRecord*>& batch, std::size_t first, std::size_t last,
                  const std::string& owner, std::vector<std::string>& lost) {
        // Each column becomes one PostgreSQL array literal: tokens a and b give {"a","b"}. The
        // position in this array, in row below and in the parameter list of the statement is the
        // same, so a new field has to be added to all of them in the same place, and the owner and
        // the seconds then move up.
        std::array<std::string, 14> columns;
        for (std::string& column : columns) column = "{";
        for (std::size_t i = first; i < last; ++i) {
            const ConversationRecord& record = *batch[i];
            const std::string row[] = {record.token,
                                       std::to_string(record.seed),
                                       record.me,
                                       record.partner,
                                       record.role,
                                       EncodeEvents(record.events),
                                       EncodeLines(record.waiting),
                                       std::to_string(record.ticks),
                                       record.outcome,
                                       record.ending,
                                       std::to_string(record.playedMs),
                                       std::to_string(record.created),
                                       std::to_string(record.updated),
                                       record.content};
            static_assert(std::size(row) == std::tuple_size_v<decltype(columns)>);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                // The comma goes before each element but the first of this statement; first is not
                // 0 in the second and later statements of a large batch.
                if (i != first) columns[c] += ',';
                AppendElement(columns[c], row[c]);
            }
        }
        for (std::string& column : columns) column += '}';
        const std::string seconds = std::to_string(leaseTtl.count());
        std::array<const char*, 16> params{};
        // Pointers are taken only now that the strings are complete, because appending can move a
        // string's buffer. The strings have to outlive the call below.
        for (std::size_t c = 0; c < columns.size(); ++c) params[c] = columns[c].c_str();
        // Index 14 is $15 in the statement, as parameters count from 1.
        params[14] = owner.c_str();
        params[15] = seconds.c_str();
        // Written only under this owner's lease, taken here if nobody else
        // holds one (a new conversation, or one whose lease lapsed while the
        // store was away).
        const Result written(PQexecParams(
            db,
            "WITH given AS (SELECT * FROM unnest($1::text[], $2::bigint[], $3::text[], $4::text[], $5::text[],"
            " $6::text[], $7::text[], $8::integer[], $9::text[], $10::text[], $11::bigint[], $12::bigint[],"
            " $13::bigint[], $14::text[]) AS g (token, seed, me, partner, role, events, waiting, ticks, outcome,"
            " ending, played, created, updated, content)),"
            " leased AS (INSERT INTO leases (token, owner, expires) SELECT token, $15, now() + make_interval(secs =>"
            " $16::int) FROM given ON CONFLICT (token) DO UPDATE SET owner = EXCLUDED.owner, expires ="
            " EXCLUDED.expires WHERE leases.owner = EXCLUDED.owner OR leases.expires <= now() RETURNING token),"
            " written AS (INSERT INTO conversations (token, seed, me, partner, role, events, waiting, ticks, outcome,"
            " ending, played, created, updated, content) SELECT given.* FROM given JOIN leased USING (token)"
            " ON CONFLICT (token) DO UPDATE SET me = EXCLUDED.me, partner = EXCLUDED.partner, role = EXCLUDED.role,"
            " events = EXCLUDED.events, waiting = EXCLUDED.waiting, ticks = EXCLUDED.ticks, outcome ="
            " EXCLUDED.outcome, ending = EXCLUDED.ending, played = EXCLUDED.played, updated = EXCLUDED.updated,"
            " content = EXCLUDED.content"
            ")"
            " SELECT token FROM given WHERE token NOT IN (SELECT token FROM leased)",
            static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
        // The statement ends in a SELECT, so even a write that lost nothing answers with a row
        // set, then an empty one. For a and b with b leased to another owner, leased returns a,
        // the join writes a alone, and the SELECT names b. Both inserts run in full although the
        // last SELECT does not read from written. On an existing row seed and created keep their
        // first values.
        Check(written, PGRES_TUPLES_OK, "cannot write to the store");
        for (int row = 0; row < PQntuples(written.result); ++row) lost.emplace_back(PQgetvalue(written.result, row, 0));
    }

    // One element of an array literal: quoted, with quotes and backslashes escaped.
    static void AppendElement(std::string& out, const std::string& value) {
        // The quotes make commas, braces, an empty text and the word NULL plain content instead of
        // array syntax. The value a"b is sent as "a\"b".
        out += '"';
        for (const char c : value) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }

    void Connect() {
        db = PQconnectdb(url.c_str());
        if (PQstatus(db) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish frees it. The
            // pointer is then cleared, which keeps the destructor and Ready from using a freed
            // connection.
            const std::string reason = PQerrorMessage(db);
            PQfinish(db);
            db = nullptr;
            throw StoreError("cannot connect to the store " + name + ": " + Trimmed(reason));
        }
        // The server's notices ("already exists, skipping") are not for the operator's log.
        PQsetNoticeProcessor(
            db, [](void*, const char*) {}, nullptr);
    }

    // A connection that broke (the server restarted) is made again.
    void Ready() {
        // PQstatus sends nothing; it tells what the last call found out. So the statement during
        // which the connection breaks still fails with a StoreError, and it is the next operation
        // that connects again.
        if (db && PQstatus(db) == CONNECTION_OK) return;
        if (db) {
            // Reconnects with the same settings on the same object. If that fails the object is
            // kept, and the next operation tries again.
            PQreset(db);
            if (PQstatus(db) == CONNECTION_OK) return;
            const std::string reason = PQerrorMessage(db);
            throw StoreError("cannot connect to the store " + name + ": " + Trimmed(reason));
        }
        Connect();
    }

    // Messages from libpq end in a line break, which would split a log line.
    static std::string Trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    void Check(const Result& result, ExecStatusType expected, const std::string& what) const {
        // The expected status depends on the statement: PGRES_TUPLES_OK for one that returns rows,
        // even if there are none, and PGRES_COMMAND_OK for one that does not.
        if (PQresultStatus(result.result) != expected)
            throw StoreError(what + " " + name + ": " + Trimmed(PQresultErrorMessage(result.result)));
    }

    void Exec(const char* sql, const std::string& what) const {
        // PQexec accepts several statements in one string, which the migrations need, and stops at
        // the first that fails. The parameterised calls elsewhere take a single statement.
        const Result result(PQexec(db, sql));
        Check(result, PGRES_COMMAND_OK, what);
    }

    void CheckVersion() {
        const Result current(PQexec(db, "SELECT max(version) FROM sundertalk_schema"));
        Check(current, PGRES_TUPLES_OK, "cannot read the store");
        // max() over an empty table still gives one row, holding null, which counts as version 0.
        // An older version is accepted, since Load adapts its query to it.
        version = PQgetisnull(current.result, 0, 0) ? 0 : std::stoi(PQgetvalue(current.result, 0, 0));
        if (version > kSchemaVersion)
            throw StoreError("the store " + name + " has schema version " + std::to_string(version) +
                             ", newer than this program's " + std::to_string(kSchemaVersion));
    }

    void Migrate() {
        // All steps share one transaction. PostgreSQL rolls back schema changes as well, so a
        // failure in any step leaves the database at the version it had.
        Exec("BEGIN", "cannot migrate the store");
        try {
            // Taken before the version is read and held until the transaction ends. A second
            // process starting at the same time waits here, then reads the version the first one
            // committed and finds no step left to run.
            const Result locked(PQexec(db, kMigrationLock));
            Check(locked, PGRES_TUPLES_OK, "cannot migrate the store");
            Exec("CREATE TABLE IF NOT EXISTS sundertalk_schema (version INTEGER NOT NULL)", "cannot migrate the store");
            const Result current(PQexec(db, "SELECT max(version) FROM sundertalk_schema"));
            Check(current, PGRES_TUPLES_OK, "cannot migrate the store");
            const int stored = PQgetisnull(current.result, 0, 0) ? 0 : std::stoi(PQgetvalue(current.result, 0, 0));
            if (stored > kSchemaVersion)
                throw StoreError("the store " + name + " has schema version " + std::to_string(stored) +
                                 ", newer than this program's " + std::to_string(kSchemaVersion) +
                                 ": run a newer sundertalk-web");
            // From stored version 1 only entry 1 runs, and a row with 2 is added. The table keeps
            // a row per step, which is why the version is read as the maximum.
            for (int step = stored; step < kSchemaVersion; ++step) {
                Exec(kMigrations[step], "cannot migrate the store");
                const std::string mark =
                    "INSERT INTO sundertalk_schema (version) VALUES (" + std::to_string(step + 1) + ")";
                Exec(mark.c_str(), "cannot migrate the store");
            }
            Exec("COMMIT", "cannot migrate the store");
            // Set only once the commit went through, as it decides which columns Load asks for.
            version = kSchemaVersion;
        } catch (...) {
            PQclear(PQexec(db, "ROLLBACK"));
            throw;
        }
    }

    // Kept whole for connecting; messages use name instead.
    const std::string url;
    const std::string name;
    PGconn* db = nullptr;
    // Guarded by the mutex like the connection. The default holds until the first TakeLease or
    // RenewLeases.
    std::chrono::seconds leaseTtl{10};  // as the journal last asked
    int version = 0;                    // of the database's schema
    std::mutex mutex;
};

}  // namespace

// Connects and checks or migrates the schema before it returns, so a store that cannot be used
// shows up here as a StoreError.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, bool reader) {
    return std::make_unique<PostgresStore>(url, reader);
}

}  // namespace store
