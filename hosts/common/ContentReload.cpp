/*
 * Rebuilds an engine from the content folder, replays the stored conversation on it and reports
 * how the new trace differs from the last one. ContentReload holds the conversation and the
 * baseline trace between calls, and each Reload that compiles replaces the baseline, so reports
 * run from one edit to the next. When a Continuation is given, it follows the replay and then
 * receives the engine and link. FolderFingerprint gives a polling caller a string to compare, and
 * TranscriptText turns the replay into readable lines.
 */
#include "ContentReload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <kova/ChatTurn.h>
#include <kova/KovaEngine.h>

#include "DiffReport.h"

using namespace kova;

namespace kova::reload {

ContentReload::ContentReload(std::string contentFolder, ReplayOptions replayed)
    : folder(std::move(contentFolder)), conversation(std::move(replayed)) {
    // These belong to whoever filled in the options. Reload sets its own record on a copy each
    // time, and the other two stay off for all later replays.
    conversation.trace = nullptr;
    conversation.record = nullptr;
    conversation.onTick = nullptr;
}

Outcome ContentReload::Reload(std::size_t top, Continuation* continuation) {
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    ReplayOptions options = conversation;
    options.record = &outcome.trace;
    std::unique_ptr<KovaEngine> engine;
    try {
        KovaEngineDef def;
        def.seeded = conversation.seeded;
        def.seed = conversation.seed;
        // The engine definition only borrows this pointer; the folder member outlives the
        // construction below.
        def.content = folder.empty() ? nullptr : folder.c_str();
        engine = std::make_unique<KovaEngine>(def);
        outcome.compiled = true;
    } catch (const std::logic_error& e) {  // the content's errors, every one
        outcome.errors = e.what();
        if (!outcome.errors.empty() && outcome.errors.back() != '\n') outcome.errors += '\n';
    }
    // Without an engine the replay and the continuation are both skipped, and the baseline stays,
    // so the next good reload is compared with the last content that compiled.
    if (engine) {
        if (continuation) {
            continuation->Begin(*engine);
            options.beforeTurn = [continuation](const IMInterface& link, const ChatTurnState& state) {
                continuation->BeforeTurn(link, state);
            };
            options.afterTurn = [continuation](const DataInterface& data, const ChatTurnResult& turn,
                                               const ChatTurnState& state) {
                continuation->AfterTurn(data, turn, state);
            };
            options.leaveConnected = true;
        }
        // A link of its own: the chat window holds the single instance.
        auto link = std::make_unique<ChatLink>();
        outcome.replay = ReplayConversation(*engine, *link, options);
        // The hand-over has to follow the replay, which uses both objects by reference. Without a
        // continuation they are destroyed when Reload ends, the link before the engine.
        if (continuation) continuation->TakeOver(std::move(engine), std::move(link), outcome.replay.state);
    }
    if (outcome.compiled) {
        // With no baseline set, the first reload is compared with its own trace.
        if (baseline.ticks.empty() && baseline.catalogue.estimators.empty()) baseline = outcome.trace;
        outcome.changes = kova::trace::Compare(baseline, outcome.trace, 0.0);
        outcome.report = kova::trace::DiffReport(baseline, outcome.trace, outcome.changes, top);
        baseline = outcome.trace;
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

std::string TranscriptText(const ReplayResult& result) {
    std::string text;
    // Holds only the prefix. The line's text is appended separately, so its length is not bound by
    // this size.
    char buffer[320];
    for (const TranscriptLine& line : result.lines) {
        if (line.player)
            std::snprintf(buffer, sizeof buffer, "[%4d] player: ", line.tick);
        else
            std::snprintf(buffer, sizeof buffer, "[%4d] Orvel (%s): ", line.made, line.emote.c_str());
        text += buffer;
        text += line.text;
        text += '\n';
    }
    text +=
        std::string("Outcome: ") + OutcomeName(result.outcome) + " after " + std::to_string(result.ticks) + " ticks\n";
    return text;
}

std::string FolderFingerprint(const std::string& folder) {
    namespace fs = std::filesystem;
    // The overloads that take an error code are used so that a file vanishing during the walk, as
    // when an editor saves by renaming, does not throw.
    std::error_code error;
    std::vector<std::string> entries;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const auto size = it->file_size(error);
        const auto time = it->last_write_time(error).time_since_epoch().count();
        entries.push_back(it->path().string() + " " + std::to_string(size) + " " + std::to_string(time));
    }
    // An error after some entries were gathered still gives a fingerprint of those entries. A
    // readable folder with no files also gives an empty string.
    if (error && entries.empty()) return "";
    // Directory order is unspecified, so without sorting an unchanged folder could look edited.
    std::sort(entries.begin(), entries.end());
    std::string print;
    for (const std::string& e : entries) print += e + "\n";
    return print;
}

}  // namespace kova::reload
