/*
 * Checks the text encoding of conversation records, the SQLite store that keeps them and the
 * journal that batches saves on a thread of its own. The encoding and store tests start from one
 * awkward record built by Sample. The store tests use real files in a temporary directory, and a
 * writer has to be closed before the same file is opened for writing again. The journal tests put
 * an in-memory store behind the journal instead; the test thread and the journal's thread share
 * it, so its map is locked, and Flush is called before a test looks at what its saves did.
 */
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ConversationRecord.h"
#include "Journal.h"
#include "Store.h"

namespace fs = std::filesystem;
using namespace store;

namespace {

// Owns a fresh directory for one test. Declare it before any store opened inside it: locals are
// destroyed in reverse order, so the store closes its file before the directory is removed.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X's in place, so the template must be a writable array; path then
        // takes a copy that outlives it.
        char name[] = "/tmp/kova-store-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;
        // Entries can be removed only from a directory its owner may write. The error_code
        // overloads keep a failed cleanup from throwing out of the destructor.
        fs::permissions(path, fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }
    std::string File(const char* name) const { return path + "/" + name; }
    std::string path;
};

// Reads until the end instead of asking for the size, which also works for /proc files, whose
// reported size is 0. A file that cannot be opened gives an empty string.
std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A record whose values are hard to store: a seed above the signed 32-bit maximum, a play time
// beyond 32 bits, a Latin-1 byte, and text holding a percent sign, a backslash, a tab and a
// control character. Tests compare against fresh copies, so it must stay deterministic.
ConversationRecord Sample(const std::string& token) {
    ConversationRecord record;
    record.token = token;
    record.seed = 4000000000u;
    record.me = "Zoë";
    record.role = "girlfriend";
    record.content = "fnv1a64:0123456789abcdef";
    record.AddEvent(Event::Play);
    record.AddTick("hello", "hello", 0);
    record.AddTick("");
    // This event parts the two silent ticks around it, so they stay two runs of one instead of a
    // single run of two.
    record.AddEvent(Event::Crossed);
    record.AddTick("");
    record.AddEvent(Event::Pause);
    record.AddEvent(Event::Resume);
    record.AddTick("caf\xe9 100% sure\\", "café 100% sure\\\t", 7);
    record.AddEvent(Event::Late, "bye", 8);
    record.waiting = {{"next one", "next one", 9}, {"and \x01", "and ?", -1}};
    record.outcome = "failure";
    record.ending = R"({"tagline":"Over."})";
    record.playedMs = 123456789012;
    record.created = 1000;
    record.updated = 2000;
    return record;
}

}  // namespace

TEST(ConversationRecordTest, SilentTicksAreCountedAndTheScriptHasOneLinePerTick) {
    const ConversationRecord record = Sample("t");
    // Two spoken and two silent ticks make four. The late line and the waiting lines are not
    // ticks, so neither the count nor the script includes them.
    EXPECT_EQ(record.ticks, 4);
    ASSERT_EQ(record.events.size(), 9u);
    EXPECT_EQ(record.events[2], (Event{Event::Silent, {}, {}, -1, 1}));
    EXPECT_EQ(record.events[4], (Event{Event::Silent, {}, {}, -1, 1}));
    EXPECT_EQ(record.Script(), (std::vector<std::string>{"hello", "", "", "caf\xe9 100% sure\\"}));
}

TEST(ConversationRecordTest, EventsAndLinesComeBackByteForByte) {
    const ConversationRecord record = Sample("t");
    const std::string text = EncodeEvents(record.events);
    // Only tab and newline, the separators, and printable ASCII may appear in the encoded text;
    // any other byte of a line has to be escaped.
    for (const char c : text) EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) << text;
    EXPECT_EQ(DecodeEvents(text), record.events);
    EXPECT_EQ(DecodeLines(EncodeLines(record.waiting)), record.waiting);
    // Every byte value from 1 to 255, separators and the escape sign included; zero is left out.
    // The number beside it, 2 to the 40th, does not fit in 32 bits.
    std::string every;
    for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
    const std::vector<WaitingLine> odd = {{every, every, 1LL << 40}};
    EXPECT_EQ(DecodeLines(EncodeLines(odd)), odd);
}

// Each text breaks one rule: an unknown event, a silent run of zero, trailing characters, missing
// fields, an empty spoken line, an escape cut short or with a bad hex digit, a number that is
// none, an empty event. Decoding must throw rather than return part of the events.
TEST(ConversationRecordTest, DamagedTextIsRefused) {
    for (const char* text : {"X\n", "S0\n", "S12a\n", "L\n", "L\t\t1\n", "Lbad %4\t\t1\n", "Lbad %G1\t\t1\n",
                             "Lok\tok\n", "Lok\tok\tx\n", "Pextra\n", "\n"})
        EXPECT_THROW(DecodeEvents(text), std::runtime_error) << text;
}

TEST(SqliteStoreTest, KeepsRecordsAcrossOpeningsAndSweepsOldOnes) {
    TempDir dir;
    const std::string file = dir.File("c.sqlite");
    {
        const auto kept = OpenStore(file);
        std::vector<std::string> lost;
        ConversationRecord one = Sample("one");
        ConversationRecord two = Sample("two");
        two.updated = 5000;
        kept->Save({&one, &two}, "me", lost);
        // Saving a token again replaces its record: after reopening, the extra tick and the new
        // outcome must be there.
        one.AddTick("later");
        one.outcome = "quit";
        kept->Save({&one}, "me", lost);
        EXPECT_TRUE(lost.empty());
        EXPECT_FALSE(kept->Load("three"));
    }
    const auto again = OpenStore(file);
    ConversationRecord expected = Sample("one");
    expected.AddTick("later");
    expected.outcome = "quit";
    EXPECT_EQ(again->Load("one"), expected);
    // The first record was updated at 2000 and the second at 5000, so a limit of 3000 sweeps just
    // the first.
    EXPECT_EQ(again->DeleteOlderThan(3000), 1u);
    EXPECT_FALSE(again->Load("one"));
    EXPECT_TRUE(again->Load("two"));
}

TEST(SqliteStoreTest, RefusesWhatItMustNotWriteAndLeavesItUntouched) {
    TempDir dir;
    const std::string garbage = dir.File("garbage.sqlite");
    std::ofstream(garbage) << std::string(4096, 'x');
    const std::string newer = dir.File("newer.sqlite");
    // The returned store is dropped at the end of the statement, which closes the file before
    // plain SQLite changes its version.
    OpenStore(newer);
    sqlite3* db = nullptr;
    sqlite3_open(newer.c_str(), &db);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string other = dir.File("other.sqlite");
    sqlite3_open(other.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string readOnly = dir.File("readonly.sqlite");
    OpenStore(readOnly);
    chmod(readOnly.c_str(), 0400);

    // Each message is a part of the expected error text, so every refusal must happen for its own
    // reason.
    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        {garbage, "cannot be read"},
        {newer, "schema version 99, newer than this program's 2"},
        {other, "a database of something else"},
        {readOnly, "read-only"},
        {dir.File("missing/c.sqlite"), "cannot open"},
    };
    for (const auto& c : cases) {
        // Taken before the attempt, so that a refusal that still altered the file shows up in the
        // comparison after it.
        const std::string before = Contents(c.file);
        try {
            OpenStore(c.file);
            // For root the opening succeeds, and continue also skips the comparison below.
            if (geteuid() == 0 && c.file == readOnly) continue;  // root writes through the mode
            ADD_FAILURE() << c.file << " was opened";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_EQ(Contents(c.file), before) << c.file;
    }
}

// A file of the first schema, as the program before the content column
// wrote it: read beside it as it is, then migrated with its rows kept.
TEST(SqliteStoreTest, AnOlderFileIsReadAndMigratedWithItsRows) {
    TempDir dir;
    const std::string file = dir.File("v1.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE conversations (token TEXT PRIMARY KEY, seed INTEGER NOT NULL, me TEXT NOT NULL,"
                     " partner TEXT NOT NULL, role TEXT NOT NULL, events TEXT NOT NULL, waiting TEXT NOT NULL,"
                     " ticks INTEGER NOT NULL, outcome TEXT NOT NULL, ending TEXT NOT NULL, played BIGINT NOT NULL,"
                     " created INTEGER NOT NULL, updated INTEGER NOT NULL);"
                     "CREATE INDEX conversations_updated ON conversations (updated);"
                     "INSERT INTO conversations VALUES ('old', 7, 'Ann', 'Bob', 'boyfriend', 'P\nLhi\thi\t1\n',"
                     " '', 1, '', '', 1500, 100, 200);"
                     "PRAGMA user_version = 1;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    // Partner and role are not set here, so the comparison relies on a new record's defaults
    // matching the row.
    ConversationRecord expected;
    expected.token = "old";
    expected.seed = 7;
    expected.me = "Ann";
    expected.AddEvent(Event::Play);
    expected.AddTick("hi", "hi", 1);
    expected.playedMs = 1500;
    expected.created = 100;
    expected.updated = 200;
    // The reader has to come before the writer below, which migrates the file; afterwards there
    // would be no old schema left to read.
    EXPECT_EQ(OpenStore(file, true)->Load("old"), expected) << "a reader leaves the file at its version";
    const auto kept = OpenStore(file);
    EXPECT_EQ(kept->Load("old"), expected);
    ConversationRecord now = Sample("new");
    std::vector<std::string> lost;
    kept->Save({&now}, "me", lost);
    EXPECT_EQ(kept->Load("new"), now);
}

TEST(SqliteStoreTest, OneProcessWritesAFileWhileToolsRead) {
    TempDir dir;
    const std::string file = dir.File("c.sqlite");
    const auto writer = OpenStore(file);
    // The first writer is still open, so a second is refused; passing true opens the file for
    // reading only, which is allowed beside it.
    EXPECT_THROW(OpenStore(file), StoreError);
    std::vector<std::string> lost;
    const ConversationRecord record = Sample("one");
    writer->Save({&record}, "me", lost);
    EXPECT_EQ(OpenStore(file, true)->Load("one"), record);
}

namespace {

// A store whose writes fail while `down` is set, and that counts them.
class FlakyStore final : public Store {
public:
    std::string Name() const override { return "flaky"; }
    void Save(const std::vector<const ConversationRecord*>& batch, const std::string&,
              std::vector<std::string>&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a commit's time
        // Thrown before the lock and the counter, so a failed commit leaves neither a record nor a
        // count.
        if (down) throw StoreError("disk full");
        const std::lock_guard<std::mutex> lock(mutex);
        ++commits;
        for (const ConversationRecord* record : batch) kept[record->token] = *record;
    }
    std::optional<ConversationRecord> Load(const std::string& token) override {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = kept.find(token);
        if (found == kept.end()) return std::nullopt;
        return found->second;
    }
    // Leases are always granted and nothing is swept, so the journal tests depend on saves alone.
    bool TakeLease(const std::string&, const std::string&, std::chrono::seconds) override { return true; }
    void RenewLeases(const std::string&, std::chrono::seconds) override {}
    void ReleaseLease(const std::string&, const std::string&) override {}
    std::size_t DeleteOlderThan(std::int64_t) override { return 0; }

    std::atomic<bool> down{false};
    std::mutex mutex;
    int commits = 0;
    std::map<std::string, ConversationRecord> kept;
};

}  // namespace

TEST(JournalTest, ManyConversationsShareACommit) {
    FlakyStore flaky;
    std::atomic<int> durable{0};
    {
        Journal journal(flaky, "me", {}, {});
        std::vector<std::thread> players;
        for (int t = 0; t < 8; ++t)
            players.emplace_back([&, t] {
                for (int i = 0; i < 100; ++i) {
                    ConversationRecord record;
                    // Thread 0 uses tokens 0 to 99 and thread 7 uses 7000 to 7099, so no two saves
                    // share a token and 800 records must remain.
                    record.token = std::to_string(t * 1000 + i);
                    journal.Save(record, [&](bool written) { durable += written ? 1 : 0; });
                }
            });
        // The players are joined before the flush, so all their saves are already with the journal
        // when it is asked to finish.
        for (std::thread& player : players) player.join();
        journal.Flush();
    }
    EXPECT_EQ(durable.load(), 800);
    EXPECT_EQ(flaky.kept.size(), 800u);
    // Under 400 commits for 800 saves means more than two records per commit on average.
    EXPECT_LT(flaky.commits, 400);
}

// The writer's commits take processor time from the turns: it runs at a
// lower priority than the thread that made it, and says who it is to top -H.
TEST(JournalTest, TheWriterGivesWayToTheTurns) {
    FlakyStore flaky;
    JournalOptions options;
    Journal journal(flaky, "me", options, {});
    ConversationRecord record;
    record.token = "t";
    journal.Save(record, {});
    journal.Flush();  // written: the thread has set itself up
    int writers = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (Contents(task.path() / "comm") != "store-writer\n") continue;
        ++writers;
        // The nice value is the 19th field of stat, after the name in brackets.
        const std::string stat = Contents(task.path() / "stat");
        // The thread name may itself contain spaces or brackets, so parsing starts after the last
        // closing one. Skipping two characters lands on field 3, and the loop's final read leaves
        // field 19.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19; ++i) fields >> field;
        // getpriority may return -1 as a real nice value, so only errno, cleared first, tells an
        // error apart.
        errno = 0;
        const int mine = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        ASSERT_EQ(errno, 0);
        // Nice values end at 19: a thread at 15 with a niceness of 10 would give 25, capped to 19.
        EXPECT_EQ(std::stoi(field), std::min(19, mine + options.niceness));
    }
    // Without this count the test would pass with no check made if no thread bore the name.
    EXPECT_EQ(writers, 1);
}

TEST(JournalTest, WhileTheStoreFailsConversationsGoOnAndTheirLatestRecordIsWrittenWhenItIsBack) {
    FlakyStore flaky;
    std::atomic<int> errors{0};
    std::vector<std::string> events;
    std::mutex eventsMutex;
    JournalHooks hooks;
    hooks.error = [&] { ++errors; };
    hooks.log = [&](std::string_view event, std::string_view) {
        const std::lock_guard<std::mutex> lock(eventsMutex);
        events.emplace_back(event);
    };
    JournalOptions options;
    options.retry = std::chrono::milliseconds(20);
    Journal journal(flaky, "me", options, hooks);
    ConversationRecord record;
    record.token = "t";
    flaky.down = true;
    std::atomic<int> answered{0};
    for (int tick = 0; tick < 5; ++tick) {
        record.AddTick("line " + std::to_string(tick));
        journal.Save(record, [&](bool written) {
            EXPECT_FALSE(written);
            ++answered;
        });
        // Flushing after each tick makes every save meet the failing store by itself, and its
        // callback must answer false instead of waiting for the store's return.
        journal.Flush();
    }
    EXPECT_EQ(answered.load(), 5);
    EXPECT_GE(errors.load(), 1);
    EXPECT_FALSE(flaky.Load("t"));
    // No save follows this point, so the record can arrive only through the journal's own retry,
    // every 20 ms; the loop allows about two seconds.
    flaky.down = false;
    for (int wait = 0; wait < 200 && !flaky.Load("t"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The kept record must hold all five lines, not the state at the first failure.
    EXPECT_EQ(flaky.Load("t"), record);
    const std::lock_guard<std::mutex> lock(eventsMutex);
    // Repeated failures are logged once, as is the recovery, whereas the error hook may be called
    // more often.
    EXPECT_EQ(events, (std::vector<std::string>{"store_error", "store_back"}));
}
