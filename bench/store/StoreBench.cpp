// What keeping conversations costs: the bytes of a stored conversation, the
// store's commits while 1,000 and 10,000 players play, and the time to rebuild a
// conversation of 10, 50 or 200 ticks by replay.
//
//   bench_store [FOLDER]   (FOLDER: where the SQLite file goes; default /tmp)
//   SUNDERTALK_BENCH_PG=postgresql://... adds the same figures for PostgreSQL.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <kova/ChatTurn.h>
#include <kova/DataInterface.h>
#include <kova/Kova.h>
#include <kova/KovaEngine.h>

#include "ConversationRecord.h"
#include "Journal.h"
#include "Store.h"

using namespace kova;

using Clock = std::chrono::steady_clock;

namespace {

const char* const kLines[] = {"hello",
                              "we need to talk",
                              "i need some time apart",
                              "it's not you, it's me",
                              "you never go out, you are so lazy",
                              "no",
                              "i just don't love you anymore"};

// A conversation of `ticks` ticks: a line every third tick, silence between.
store::ConversationRecord Conversation(const std::string& token, int ticks) {
    store::ConversationRecord record;
    record.token = token;
    record.seed = 7;
    record.AddEvent(store::Event::Play);
    for (int tick = 0; tick < ticks; ++tick) {
        const char* line = tick % 3 == 0 ? kLines[(tick / 3) % std::size(kLines)] : "";
        record.AddTick(line, line, tick);
    }
    record.outcome = "";
    return record;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// The processor time of the journal's thread so far, from /proc.
double WriterSeconds() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "store-writer") continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15; ++i) {  // utime and stime are the 14th and 15th
            fields >> field;
            if (i >= 14) ticks += std::stod(field);
        }
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return 0;
}

// `players`, each saving its record once per tick period (1.5 s, the
// chat window's pace), for `seconds`: commits per second, records per commit
// and the time from a tick to its record being durable.
void Players(store::Store& kept, const char* name, int players, double seconds, std::chrono::milliseconds commitEvery) {
    std::atomic<std::uint64_t> commits{0};
    std::atomic<std::uint64_t> records{0};
    store::JournalHooks hooks;
    hooks.committed = [&](std::size_t n) {
        ++commits;
        records += n;
    };
    std::mutex mutex;
    std::vector<double> waits;
    double writerCpu = 0;
    {
        store::JournalOptions options;
        options.commitEvery = commitEvery;
        store::Journal journal(kept, "bench", options, hooks);
        std::vector<store::ConversationRecord> all;
        for (int i = 0; i < players; ++i) all.push_back(Conversation("player-" + std::to_string(i), 20));
        const auto period = std::chrono::milliseconds(1500);
        const Clock::time_point start = Clock::now();
        const Clock::time_point end =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        int next = 0;
        while (Clock::now() < end) {
            // Spread evenly: each player's tick comes once per period.
            const auto due = start + period * next / players;
            std::this_thread::sleep_until(due);
            store::ConversationRecord& record = all[static_cast<std::size_t>(next % players)];
            record.AddTick(kLines[next % std::size(kLines)], "", next);
            const Clock::time_point sent = Clock::now();
            journal.Save(record, [&, sent](bool) {
                const double wait = std::chrono::duration<double>(Clock::now() - sent).count();
                const std::lock_guard<std::mutex> lock(mutex);
                waits.push_back(wait);
            });
            ++next;
        }
        journal.Flush();
        writerCpu = WriterSeconds();
    }
    std::printf(
        "%-10s %6d players, a commit at most every %2lld ms: %4.0f commits/s, %6.0f records/s, %5.1f records a commit, "
        "durable after p50 %.1f ms p99 "
        "%.1f ms; the writer's processor time %.1f us a record\n",
        name, players, static_cast<long long>(commitEvery.count()), static_cast<double>(commits) / seconds,
        static_cast<double>(records) / seconds,
        commits ? static_cast<double>(records) / static_cast<double>(commits) : 0.0, Percentile(waits, 0.5) * 1e3,
        Percentile(waits, 0.99) * 1e3, records ? writerCpu / static_cast<double>(records) * 1e6 : 0.0);
}

// What the server does to resume: build the engine, then play the stored ticks.
void Resume(int ticks, int runs) {
    const store::ConversationRecord record = Conversation("r", ticks);
    const std::vector<std::string> script = record.Script();
    std::vector<double> builds, replays;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        KovaEngine engine(KovaEngineDef{true, record.seed});
        DataInterface data(engine);
        ChatLink link;
        link.Connect();
        const Clock::time_point built = Clock::now();
        ChatTurnState state;
        for (const std::string& line : script) {
            kova::StoreText(state.input, line.c_str());
            if (RunChatTurn(engine, data, link, state).ending != ChatTurnResult::None) break;
        }
        const Clock::time_point done = Clock::now();
        link.Disconnect();
        builds.push_back(std::chrono::duration<double>(built - start).count());
        replays.push_back(std::chrono::duration<double>(done - built).count());
    }
    std::printf("resume %3d ticks: engine built in %.1f ms, ticks replayed in %.1f ms (%.2f ms a tick), median of %d\n",
                ticks, Percentile(builds, 0.5) * 1e3, Percentile(replays, 0.5) * 1e3,
                Percentile(replays, 0.5) * 1e3 / ticks, runs);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const std::string file = folder + "/bench-store-" + std::to_string(getpid()) + ".sqlite";
    std::printf("machine: %u cores\n", std::thread::hardware_concurrency());
    {
        const auto kept = store::OpenStore(file);
        // Bytes: 1,000 conversations of 50 ticks, as encoded and on disk.
        std::vector<store::ConversationRecord> many;
        for (int i = 0; i < 1000; ++i) many.push_back(Conversation(std::string(32, 'a') + std::to_string(i), 50));
        std::vector<const store::ConversationRecord*> batch;
        for (const auto& record : many) batch.push_back(&record);
        std::vector<std::string> lost;
        kept->Save(batch, "bench", lost);
        const std::size_t encoded = store::EncodeEvents(many.front().events).size();
        std::error_code ignored;
        const auto onDisk =
            std::filesystem::file_size(file, ignored) + std::filesystem::file_size(file + "-wal", ignored);
        std::printf("a 50-tick conversation: %zu bytes of events, %.0f bytes a conversation in the SQLite file\n",
                    encoded, static_cast<double>(onDisk) / 1000.0);
        // The default against a commit every 10 ms, as it was: what the
        // longer wait saves of the writer's processor time.
        for (const int players : {1000, 10000})
            for (const auto every : {std::chrono::milliseconds(10), store::JournalOptions{}.commitEvery})
                Players(*kept, "sqlite", players, 10, every);
    }
    std::filesystem::remove(file);
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
    if (const char* url = std::getenv("SUNDERTALK_BENCH_PG")) {
        const auto kept = store::OpenStore(url);
        for (const int players : {1000, 10000})
            for (const auto every : {std::chrono::milliseconds(10), store::JournalOptions{}.commitEvery})
                Players(*kept, "postgresql", players, 10, every);
    }
    KovaEngine::LoadDictionary();
    for (const int ticks : {10, 50, 200}) Resume(ticks, 7);
    return 0;
}
