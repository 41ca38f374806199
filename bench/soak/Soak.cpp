// The engine over a long run: a million ticks through one engine, then ten
// thousand whole conversations, each with an engine of its own. The input is
// real chat lines, silences and garbage bytes, drawn from a fixed generator.
// Prints resident memory (as it stands and after the allocator returns its
// free pages), heap in use and the mean time per tick at intervals, and the
// spread of memory after the warm-up: a leak or a growing structure shows as
// a rising column, a slowing one as a rising time.
//
//   soak [--ticks N] [--conversations M] [--rows R]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kova/ChatTurn.h>
#include <kova/DataInterface.h>
#include <kova/GameInfo.h>
#include <kova/KovaEngine.h>

#include "../parser/ChatCorpus.h"

using namespace kova;

namespace {

using Clock = std::chrono::steady_clock;

// The script's own generator, apart from the engine's.
class Script {
public:
    explicit Script(unsigned seed) : state(seed * 2654435761u + 1) {}

    // 55% a chat line, 30% silence, 15% garbage.
    std::string NextLine() {
        const unsigned roll = Next() % 100;
        if (roll < 55) return std::string(kChatCorpus[Next() % std::size(kChatCorpus)]);
        if (roll < 85) return {};
        std::string garbage(1 + Next() % 120, ' ');
        for (char& c : garbage) {
            const unsigned kind = Next() % 4;
            // Letters and blanks, punctuation, any byte but NUL and line feed.
            if (kind < 2)
                c = " etaoinshrdlu"[Next() % 13];
            else if (kind == 2)
                c = "'.,!?:;()-\"*"[Next() % 12];
            else
                c = static_cast<char>(1 + Next() % 255);
            if (c == '\n') c = ' ';
        }
        return garbage;
    }
    unsigned Next() {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffffff;
    }

private:
    unsigned state;
};

double ResidentMb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double HeapMb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

struct Row {
    long ticks;
    long conversations;
    double residentMb;
    double trimmedMb;  // resident after the allocator returned its free pages
    double heapMb;
    double usPerTick;
};

// Memory at a row: resident as it stands, then after malloc_trim, which tells
// memory the allocator merely keeps (a long line's parse leaves some behind)
// from memory still held.
Row Measure(long ticks, long conversations, double usPerTick) {
    Row r{ticks, conversations, ResidentMb(), 0, HeapMb(), usPerTick};
    malloc_trim(0);
    r.trimmedMb = ResidentMb();
    return r;
}

struct Spread {
    double low = 1e9, high = 0;
    void Add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

void PrintRows(const char* title, const std::vector<Row>& rows) {
    std::printf("\n%s\n", title);
    std::printf("%10s %10s %10s %12s %10s %10s\n", "ticks", "convers.", "RSS MB", "trimmed MB", "heap MB", "us/tick");
    for (const Row& r : rows)
        std::printf("%10ld %10ld %10.1f %12.1f %10.1f %10.1f\n", r.ticks, r.conversations, r.residentMb, r.trimmedMb,
                    r.heapMb, r.usPerTick);
    // The first fifth of the rows is the warm-up: caches, the parser's tables,
    // the allocator's arenas.
    const size_t warm = std::max<size_t>(1, rows.size() / 5);
    if (rows.size() <= warm) return;
    Spread resident, trimmed, heap;
    for (size_t i = warm; i < rows.size(); ++i) {
        resident.Add(rows[i].residentMb);
        trimmed.Add(rows[i].trimmedMb);
        heap.Add(rows[i].heapMb);
    }
    std::printf(
        "after warm-up: RSS %.1f to %.1f MB (spread %.2f), trimmed %.1f to %.1f MB (spread %.2f), heap "
        "spread %.2f MB, last row %+.2f MB trimmed from the first; time per tick %.1f us in the first row, "
        "%.1f us in the last\n",
        resident.low, resident.high, resident.high - resident.low, trimmed.low, trimmed.high,
        trimmed.high - trimmed.low, heap.high - heap.low, rows.back().trimmedMb - rows[warm].trimmedMb,
        rows[warm].usPerTick, rows.back().usPerTick);
    std::fflush(stdout);
}

// One tick as the chat link runs it, but past the end of the game too: one
// engine is to live a million ticks.
void Tick(KovaEngine& engine, ChatLink& link, const std::string& line, ChatTurnState& state) {
    kova::StoreText(state.input, line.c_str());
    link.SendString(state.input);
    engine.ProcessGameInfo(&link);
    link.ReceiveUtteranceString(state.reply, sizeof state.reply);
    link.ReceiveEmoteString(state.emote, sizeof state.emote);
}

long ParseCount(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end && *end == 0 && n >= 0 ? n : -1;
}

}  // namespace

int main(int argc, char** argv) {
    long ticks = 1000000, conversations = 10000, rows = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        long* target = option == "--ticks"           ? &ticks
                       : option == "--conversations" ? &conversations
                       : option == "--rows"          ? &rows
                                                     : nullptr;
        if (!target || i + 1 >= argc || (*target = ParseCount(argv[++i])) < 0 || rows < 1) {
            std::fprintf(stderr, "usage: %s [--ticks N] [--conversations M] [--rows R]\n", argv[0]);
            return 2;
        }
    }
    const auto start = Clock::now();

    if (ticks > 0) {
        std::vector<Row> table;
        KovaEngineDef def;
        def.seeded = true;
        def.seed = 1;
        auto engine = std::make_unique<KovaEngine>(def);
        DataInterface data(*engine);
        ChatLink link;
        link.Connect();
        ChatTurnState state;
        Script script(1);
        long ended = -1;
        const long every = std::max(1L, ticks / rows);
        auto mark = Clock::now();
        for (long t = 1; t <= ticks; ++t) {
            Tick(*engine, link, script.NextLine(), state);
            if (ended < 0 && (data.IsSuccess() || data.IsFailure())) ended = t;
            if (t % every == 0 || t == ticks) {
                const auto now = Clock::now();
                const long n = t % every ? t % every : every;
                table.push_back(Measure(
                    t, 1, std::chrono::duration<double, std::micro>(now - mark).count() / static_cast<double>(n)));
                mark = Clock::now();
                std::fprintf(stderr, "one engine: %ld ticks\n", t);
            }
        }
        char title[160];
        std::snprintf(title, sizeof title, "One engine, %ld ticks (the game ended at tick %ld; the engine ran on)",
                      ticks, ended);
        PrintRows(title, table);
    }

    if (conversations > 0) {
        std::vector<Row> table;
        Script script(2);
        long totalTicks = 0, intervalTicks = 0;
        int success = 0, failure = 0;
        const long every = std::max(1L, conversations / rows);
        auto mark = Clock::now();
        for (long c = 1; c <= conversations; ++c) {
            KovaEngineDef def;
            def.seeded = true;
            def.seed = static_cast<unsigned>(c);
            auto engine = std::make_unique<KovaEngine>(def);
            DataInterface data(*engine);
            ChatLink link;
            link.Connect();
            ChatTurnState state;
            const long length = 10 + script.Next() % 70;
            for (long t = 0; t < length; ++t) {
                const std::string line = script.NextLine();
                kova::StoreText(state.input, line.c_str());
                const ChatTurnResult turn = RunChatTurn(*engine, data, link, state);
                if (turn.ending != ChatTurnResult::None) {
                    (turn.ending == ChatTurnResult::Success ? success : failure)++;
                    break;
                }
                ++totalTicks;
                ++intervalTicks;
            }
            engine.reset();
            if (c % every == 0 || c == conversations) {
                const auto now = Clock::now();
                // Per tick, the engine builds included: what a host with many
                // conversations pays.
                table.push_back(Measure(totalTicks, c,
                                        std::chrono::duration<double, std::micro>(now - mark).count() /
                                            static_cast<double>(std::max(1L, intervalTicks))));
                mark = Clock::now();
                intervalTicks = 0;
                std::fprintf(stderr, "conversations: %ld\n", c);
            }
        }
        char title[160];
        std::snprintf(title, sizeof title,
                      "%ld conversations, a new engine each (%d success, %d failure, the rest unfinished)",
                      conversations, success, failure);
        PrintRows(title, table);
    }
    std::printf("\nsoak: %.0f s in all\n", std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}
