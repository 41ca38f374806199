// sundertalk-replay: plays a scripted conversation and prints the transcript.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/program_options.hpp>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/KovaEngine.h>

#include <Store.h>

#include "ContentIdentity.h"
#include "ContentReload.h"
#include "ConversationReplay.h"
#include "ExplainText.h"
#include "SvgPlot.h"
#include "ToolFailure.h"
#include "ToolFiles.h"
#include "ToolOptions.h"
#include "WhyNot.h"

using namespace kova;

namespace po = boost::program_options;

namespace {

// A printf format with two %s, both for the program's name, so the call passes it twice. A literal
// percent sign would have to be doubled.
constexpr const char* kUsage =
    "usage: %s [options] SCRIPT\n"
    "       %s [options] --from-store FILE-or-URL --token T\n"
    "\n"
    "Plays SCRIPT against the character, one tick of the chat window per line\n"
    "(a blank line is a tick in which the player stays silent), and prints the\n"
    "transcript with the character's emotes and the outcome. SCRIPT may be - for\n"
    "standard input. The replay stops where the chat window would: when the\n"
    "character resigns himself (success) or gives up (failure).\n"
    "\n"
    "options:\n"
    "  --seed N          seed the engine's random generator, so the run can be\n"
    "                    replayed exactly (default: the clock)\n"
    "  --silent-after N  add N silent ticks after the script (default 0)\n"
    "  --trace FILE      write every estimator, index and belief after each tick,\n"
    "                    one JSON object per line (the first names them all)\n"
    "  --explain         after each tick, print why he said what he said (or\n"
    "                    nothing): the path through the generator tree, the\n"
    "                    phrase draws, the changes and the spaces whose most\n"
    "                    likely state moved\n"
    "  --why-not NAME    why the generator NAME (space:state) did not fire, or the\n"
    "                    estimator NAME stayed at 0, at the tick --at gives: the\n"
    "                    gate, the state's belief and the formula's terms with\n"
    "                    their values, down to the nearest match of word patterns\n"
    "  --at TICK         the tick --why-not asks about\n"
    "  --watch A,B,...   print these spaces (most likely state and its belief),\n"
    "                    space:state beliefs, estimators or indices after every\n"
    "                    tick, one column each; * marks a change (a name that is\n"
    "                    a space and an estimator means the space)\n"
    "  --plot FILE       draw the beliefs over the conversation as an SVG picture,\n"
    "                    one band per space, the lines of the conversation on the\n"
    "                    time axis\n"
    "  --spaces A,B,...  the spaces --plot draws (default: six that tell the\n"
    "                    story: most states reached, changing on at most a\n"
    "                    third of the ticks); only with --plot\n"
    "  --content DIR     play the character whose content files are in DIR\n"
    "                    (default: the one built in)\n"
    "  --watch-content   with --content: after the replay, watch DIR; on every\n"
    "                    change compile it again, play the conversation again on\n"
    "                    it with the same seed and print what changed (replies\n"
    "                    first, then the features, as sundertalk-diff does); a\n"
    "                    folder that does not compile shows its errors and the\n"
    "                    content before stays. Runs until interrupted\n"
    "  --from-store S    replay the conversation of --token T kept by\n"
    "                    sundertalk-web in S: its SQLite file (in its state folder)\n"
    "                    or a postgresql:// URL, with its own seed; a warning says\n"
    "                    when it was played with other content than this replay's\n"
    "  --token T         the conversation's session token; several --token\n"
    "                    replay each in turn (with --content and --trace-dir only)\n"
    "  --trace-dir DIR   with --from-store: write each conversation's trace to\n"
    "                    DIR/T.trace\n"
    "  --script-out FILE write what is replayed as a replay script, the chat\n"
    "                    window's format (replay it with --seed)\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 when the replay ran, 1 when a file could not be read or\n"
    "written completely, 2 for bad options, 78 when the content does not compile.\n";

// Splits at commas and drops empty pieces: "a,,b" gives a and b, and an empty list gives no names.
// Blanks are kept, so "a, b" asks for a name that begins with a blank.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> names;
    for (size_t start = 0, end; start <= list.size(); start = end + 1) {
        // find returns npos after the last comma; the minimum turns that into the end of the list,
        // and the next start, one past it, ends the loop.
        end = std::min(list.find(',', start), list.size());
        if (end > start) names.push_back(list.substr(start, end - start));
    }
    return names;
}

// A feature of the watch list and how to read it after a tick.
struct Watched {
    std::string name;
    // -1 means not set. WatchList sets an estimator, an index, a space, or a space together with
    // one of its states; a state number means nothing without its space.
    int estimator = -1, space = -1, state = -1, index = -1;
    // Gives the cell of the watch table as text. The state is tested before the space because a
    // space:state feature has both set, and the index comes last as what remains.
    std::string Read(const DataInterface& data) const {
        char buffer[64];
        if (estimator >= 0) {
            std::snprintf(buffer, sizeof buffer, "%.3f", data.EstimatorValue(estimator));
        } else if (state >= 0) {
            std::snprintf(buffer, sizeof buffer, "%.3f", data.StateBelief(space, state));
        } else if (space >= 0) {
            // Looks for the most likely state. The strict comparison keeps the earlier state on a
            // tie, so equal beliefs do not make the column flip between states.
            int best = 0;
            for (int k = 1; k < data.StateCount(space); ++k)
                if (data.StateBelief(space, k) > data.StateBelief(space, best)) best = k;
            // snprintf cuts the text at the size of the buffer and still ends it with a zero.
            std::snprintf(buffer, sizeof buffer, "%s %.3f", data.StateName(space, best), data.StateBelief(space, best));
        } else {
            // Built as a string and not in the buffer, so that a node name of any length is shown
            // whole. The quotes make an empty one visible.
            return std::string("\"") + data.IndexNode(index) + "\"";
        }
        return buffer;
    }
};

// Resolves the names of --watch against the catalogue; an unknown one is an
// error naming it.
std::vector<Watched> WatchList(const DataInterface& data, const std::vector<std::string>& names) {
    // The columns keep the order of the names on the command line, and a name given twice gets two
    // columns.
    std::vector<Watched> out;
    for (const std::string& name : names) {
        Watched w;
        w.name = name;
        // A space before an estimator of the same name.
        for (int s = 0; s < data.SpaceCount() && w.space < 0; ++s) {
            if (name == data.SpaceName(s)) w.space = s;
            // A state is asked for by both names joined with a colon. If space 2 is "mood" and its
            // state 1 is "calm", then "mood:calm" sets space to 2 and state to 1, while "mood"
            // alone leaves state at -1.
            for (int k = 0; k < data.StateCount(s); ++k)
                if (name == std::string(data.SpaceName(s)) + ":" + data.StateName(s, k)) w.space = s, w.state = k;
        }
        // Estimators are tried only when no space matched, and indices only when neither did, so
        // an index that shares its name with either of them cannot be watched.
        if (w.space < 0) w.estimator = kova::explain::EstimatorNamed(data, name);
        for (int i = 0; i < data.IndexCount() && w.estimator < 0 && w.space < 0; ++i)
            if (name == data.IndexName(i)) w.index = i;
        // main catches a TraceError apart from other failures and returns 2 for it, as for a bad
        // option.
        if (w.estimator < 0 && w.space < 0 && w.index < 0)
            throw kova::trace::TraceError("--watch: no estimator, space, space:state or index is named '" + name + "'");
        out.push_back(w);
    }
    return out;
}

}  // namespace

namespace {

// Plays the conversation again on every change of the folder and prints what
// changed, until interrupted.
[[noreturn]] void WatchContent(const std::string& folder, const ReplayOptions& conversation,
                               const kova::trace::Trace& played) {
    kova::reload::ContentReload reload(folder, conversation);
    // The first change is compared with the conversation just played, so the baseline has to be
    // set before the loop.
    reload.SetBaseline(played);
    // The folder is polled: this fingerprint stands for the state last dealt with, and only a
    // different one starts a reload.
    std::string seen = kova::reload::FolderFingerprint(folder);
    std::printf(
        "\nWatching %s (seed %u): each change is compiled and the conversation played again; "
        "Ctrl-C ends.\n",
        folder.c_str(), conversation.seed);
    // Output to a pipe or a file is buffered in blocks, and this function does not return, so each
    // message is flushed or it might not be seen for a long time.
    std::fflush(stdout);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (kova::reload::FolderFingerprint(folder) == seen) continue;
        // An editor may write a file in more than one step.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Taken after the pause and before the compilation. An edit that lands while the content
        // compiles then differs from it and causes another round.
        seen = kova::reload::FolderFingerprint(folder);
        const kova::reload::Outcome outcome = reload.Reload();
        // seen has already moved on, so a folder that does not compile shows its errors once and
        // is tried again only after its next change.
        if (!outcome.compiled) {
            std::printf("\n--- %s does not compile; the content before stays:\n%s", folder.c_str(),
                        outcome.errors.c_str());
        } else {
            std::printf("\n--- Reloaded in %.0f ms; replies changed: %zu\n%s", outcome.seconds * 1000.0,
                        outcome.changes.changedReplies.size(), outcome.report.c_str());
        }
        std::fflush(stdout);
    }
}

}  // namespace

namespace {

// Another character makes another mind of the same ticks: fine for a writer
// trying an edit on a played conversation, but said.
void WarnOfOtherContent(const char* program, const std::string& recorded, const std::string& content) {
    // An empty identity means that nothing is known of the content played, as for a script file,
    // and then there is nothing to warn of.
    if (recorded.empty() || recorded == kova::tool::ContentIdentity(content)) return;
    std::fprintf(stderr,
                 "%s: warning: the conversation was played with other content (%s) than this replay plays (%s, %s): "
                 "its transcript and trace may differ from what the player saw\n",
                 program, recorded.c_str(), kova::tool::ContentIdentity(content).c_str(),
                 content.empty() ? "the built-in character" : content.c_str());
}

// The last two %s belong together: for a conversation without an outcome both print nothing,
// otherwise they give ", ended: " and the outcome.
void PrintHeader(const std::string& token, const store::ConversationRecord& record) {
    std::printf("Conversation %s between %s and %s, seed %u, %d ticks%s%s\n", token.c_str(), record.me.c_str(),
                record.partner.c_str(), record.seed, record.ticks,
                record.outcome.empty() ? "" : ", ended: ", record.outcome.c_str());
}

// Several stored conversations in one run, each with its own engine and
// seed, its transcript after its header and its trace in `traceDir`: the
// dictionary is read once instead of once a conversation.
int ReplayStored(const char* program, const std::string& where, const std::vector<std::string>& tokens,
                 const std::string& traceDir, const std::string& content, ReplayOptions options) {
    // options came by value, so the changes below stay in this call. The script and the seed are
    // replaced for every token, while the number of silent ticks is the same for all of them.
    try {
        std::unique_ptr<store::Store> kept;
        try {
            kept = store::OpenStore(where, true);
        } catch (const store::StoreError& e) {
            // Errors of the store become ToolErrors, so that they leave through the one handler at
            // the end with the other failures of the tool.
            throw kova::tool::ToolError(e.what());
        }
        for (const std::string& token : tokens) {
            std::optional<store::ConversationRecord> record;
            try {
                record = kept->Load(token);
            } catch (const store::StoreError& e) {
                throw kova::tool::ToolError(e.what());
            }
            // An unknown token ends the run, and the tokens after it are not played. Transcripts
            // and traces of those before it are already written.
            if (!record) throw kova::tool::ToolError("no conversation with token " + token + " in the store");
            options.script = record->Script();
            // The stored seed always wins here, over one given with --seed too, because only with
            // it can the recorded conversation repeat.
            options.seeded = true;
            options.seed = record->seed;
            PrintHeader(token, *record);
            // options.trace holds only the raw handle, so the file object has to outlive the
            // replay. It ends with each round, and the next round sets the handle anew before it
            // plays.
            std::optional<kova::tool::OutputFile> trace;
            if (!traceDir.empty()) {
                // The token becomes the file's name: the folder "out" and the token "abc" give
                // "out/abc.trace".
                std::string path = traceDir;
                path += '/';
                path += token;
                path += ".trace";
                trace.emplace(path, "trace");
                options.trace = trace->get();
            }
            // A new engine for each token, so that nothing the character came to believe in one
            // conversation carries into the next.
            KovaEngineDef def;
            def.content = content.empty() ? nullptr : content.c_str();
            KovaEngine engine(def);
            WarnOfOtherContent(program, record->content, content);
            const ReplayResult result = ReplayConversation(engine, options);
            PrintTranscript(result, stdout);
            if (!result.traceError.empty())
                throw kova::tool::ToolError("cannot write the trace of " + token + " completely: " + result.traceError);
            // Closed by hand and not left to the destructor, so that a write that fails at the end
            // stops the run with a failure status.
            if (trace) trace->Close();
        }
        kova::tool::CloseStandardOutput();
    } catch (...) {
        return kova::tool::FailureStatus(program, content, 1);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    po::options_description named;
    // The numbers are taken as strings and go through ParseNumber later, which lets each option
    // state its own range in its message.
    named.add_options()("help,h", "")("seed", po::value<std::string>(), "")(
        "silent-after", po::value<std::string>(), "")("trace", po::value<std::string>(), "")("explain", "")(
        "plot", po::value<std::string>(), "")("spaces", po::value<std::string>(), "")(
        "why-not", po::value<std::string>(), "")("at", po::value<std::string>(), "")(
        "watch", po::value<std::string>(), "")("content", po::value<std::string>(), "")("watch-content", "")(
        "script", po::value<std::vector<std::string>>(), "")("from-store", po::value<std::string>(), "")(
        "token", po::value<std::vector<std::string>>(), "")("script-out", po::value<std::string>(), "")(
        "trace-dir", po::value<std::string>(), "");
    po::positional_options_description positional;
    // The -1 gathers all positional arguments under "script", so that a second script gets a
    // message of its own below.
    positional.add("script", -1);
    po::variables_map vm;
    if (!kova::tool::ParseCommandLine(argc, argv, named, positional, vm)) return 2;
    if (vm.count("help")) {
        std::printf(kUsage, program, program);
        return 0;
    }

    ReplayOptions options;
    // Shared by the numeric options below; each copies its value out before the next one
    // overwrites it.
    long number = 0;
    if (vm.count("seed")) {
        if (!kova::tool::ParseNumber(vm["seed"].as<std::string>(), 0, UINT_MAX, number)) {
            std::fprintf(stderr, "%s: --seed needs a number from 0 to %u\n", program, UINT_MAX);
            return 2;
        }
        options.seeded = true;
        options.seed = static_cast<unsigned int>(number);
    }
    if (vm.count("silent-after")) {
        if (!kova::tool::ParseNumber(vm["silent-after"].as<std::string>(), 0, 1000000, number)) {
            std::fprintf(stderr, "%s: --silent-after needs a number from 0 to 1000000\n", program);
            return 2;
        }
        options.silentTicksAfter = static_cast<int>(number);
    }
    // Combinations of options are checked before a file, a store or an engine is opened, so a
    // mistake here costs no time and leaves no output behind.
    if (vm.count("spaces") && !vm.count("plot")) {
        std::fprintf(stderr, "%s: --spaces chooses the spaces of --plot: give --plot FILE too\n", program);
        return 2;
    }
    long whyNotAt = 0;
    // Each count is 0 or 1, so this is true when exactly one of the two options is given.
    if (vm.count("why-not") != vm.count("at")) {
        std::fprintf(stderr, "%s: --why-not NAME and --at TICK go together\n", program);
        return 2;
    }
    // Ticks are numbered from 1, so the initial 0 of whyNotAt matches no tick when the option is
    // absent.
    if (vm.count("at") && !kova::tool::ParseNumber(vm["at"].as<std::string>(), 1, 1000000, whyNotAt)) {
        std::fprintf(stderr, "%s: --at needs a tick number from 1 to 1000000\n", program);
        return 2;
    }
    const std::string content = vm.count("content") ? vm["content"].as<std::string>() : "";
    const bool watching = vm.count("watch-content") > 0;
    if (watching && content.empty()) {
        std::fprintf(stderr, "%s: --watch-content watches the folder of --content DIR: give it too\n", program);
        return 2;
    }
    // The clock gives the seed here, and WatchContent prints it, so the run can be repeated later
    // with --seed. For a stored conversation its own seed replaces this one further down.
    if (watching && !options.seeded) {
        // The replays after each change must be comparable: one seed for all.
        options.seeded = true;
        options.seed = static_cast<unsigned int>(std::time(nullptr));
    }
    const std::vector<std::string> scripts =
        vm.count("script") ? vm["script"].as<std::vector<std::string>>() : std::vector<std::string>{};
    const bool stored = vm.count("from-store") != 0;
    // Both options or neither: a store without a token names no conversation, and a token without
    // a store has nowhere to be looked up.
    if (stored != (vm.count("token") != 0)) {
        std::fprintf(stderr, "%s: --from-store and --token go together (try --help)\n", program);
        return 2;
    }
    if (stored && !scripts.empty()) {
        std::fprintf(stderr, "%s: give a script or --from-store, not both\n", program);
        return 2;
    }
    if (scripts.empty() && !stored) {
        std::fprintf(stderr, "%s: no script given (try --help)\n", program);
        return 2;
    }
    if (scripts.size() > 1) {
        std::fprintf(stderr, "%s: only one script can be replayed at a time\n", program);
        return 2;
    }

    const std::vector<std::string> tokens =
        vm.count("token") ? vm["token"].as<std::vector<std::string>>() : std::vector<std::string>{};
    // A single script has --trace instead; the file names in the trace folder are made from
    // tokens.
    if (vm.count("trace-dir") && !stored) {
        std::fprintf(stderr, "%s: --trace-dir writes the traces of --from-store: give it too\n", program);
        return 2;
    }
    // Several tokens, or one with --trace-dir, go to ReplayStored. A single token without the
    // folder continues below, where all the options for one conversation work.
    if (tokens.size() > 1 || vm.count("trace-dir")) {
        // Each of these writes one file or speaks of one conversation, so it is refused instead of
        // being ignored: two tokens with --plot end with 2 before the store is opened.
        for (const char* one : {"trace", "script-out", "explain", "why-not", "watch", "plot", "watch-content"})
            if (vm.count(one)) {
                std::fprintf(stderr, "%s: --%s replays one conversation: give one --token and no --trace-dir\n",
                             program, one);
                return 2;
            }
        return ReplayStored(program, vm["from-store"].as<std::string>(), tokens,
                            vm.count("trace-dir") ? vm["trace-dir"].as<std::string>() : "", content, options);
    }

    try {
        // Stays empty when a script file is played, which keeps WarnOfOtherContent silent.
        std::string recordedContent;  // of the stored conversation, if it says
        if (stored) {
            const std::string& token = tokens.front();
            std::optional<store::ConversationRecord> record;
            try {
                // The store is a temporary that is gone at the end of this statement. Only the
                // record is kept, so the database is not held open during the replay or the
                // watching after it.
                record = store::OpenStore(vm["from-store"].as<std::string>(), true)->Load(token);
            } catch (const store::StoreError& e) {
                throw kova::tool::ToolError(e.what());
            }
            if (!record) throw kova::tool::ToolError("no conversation with token " + token + " in the store");
            options.script = record->Script();
            recordedContent = record->content;
            // Replaces a seed from --seed or from the clock, since the stored conversation repeats
            // only with its own.
            options.seeded = true;
            options.seed = record->seed;
            PrintHeader(token, *record);
        } else {
            options.script = kova::tool::ReadLines(scripts.front(), "script");
        }
        // Written before the replay, so the script is there even if the replay fails. A blank line
        // stays a line and so a silent tick; the ticks of --silent-after are not included and have
        // to be asked for again.
        if (vm.count("script-out")) {
            kova::tool::OutputFile script(vm["script-out"].as<std::string>(), "script");
            std::string text;
            for (const std::string& line : options.script) text += line + '\n';
            script.Write(text);
            script.Close();
        }
        // Declared outside the if because options.trace keeps only the raw handle, which the
        // replay below writes to.
        std::optional<kova::tool::OutputFile> trace;
        if (vm.count("trace")) {
            trace.emplace(vm["trace"].as<std::string>(), "trace");
            options.trace = trace->get();
        }
        KovaEngineDef def;
        // Points into content, which lives to the end of main. Null selects the built-in
        // character.
        def.content = content.empty() ? nullptr : content.c_str();
        KovaEngine engine(def);
        WarnOfOtherContent(program, recordedContent, content);
        // This and the catalogue read the engine declared above, and the callback below holds a
        // reference to this one, so they must stay in the same scope as the replay.
        const ExplainInterface explain(engine);
        const DataInterface catalogue(engine);
        const bool explaining = vm.count("explain") > 0;
        // The places explain prints are in the folder played, else the built-in's.
        const std::string sources = content.empty() ? kova::explain::BuiltInContentPrefix() : content + "/";
        // What --why-not asks about: a generator, else an estimator.
        std::string whyNot;
        // -1 means not found. A generator is looked for first and an estimator only when there is
        // none, so at most one of the two is set, and the callback chooses its answer by
        // whyGenerator.
        int whyGenerator = -1, whyEstimator = -1;
        bool answered = false;
        if (vm.count("why-not")) {
            whyNot = vm["why-not"].as<std::string>();
            whyGenerator = kova::explain::GeneratorNamed(explain, whyNot);
            if (whyGenerator < 0) whyEstimator = kova::explain::EstimatorNamed(catalogue, whyNot);
            // Checked before the replay, so a mistyped name is reported at once and not after the
            // whole conversation.
            if (whyGenerator < 0 && whyEstimator < 0) {
                std::fprintf(stderr, "%s: --why-not: no generator (space:state) or estimator is named '%s'\n", program,
                             whyNot.c_str());
                return 2;
            }
        }
        // The names are resolved once, before the replay. An unknown one throws a TraceError here,
        // which ends in status 2.
        const std::vector<Watched> watch =
            vm.count("watch") ? WatchList(catalogue, SplitList(vm["watch"].as<std::string>())) : std::vector<Watched>{};
        std::vector<std::vector<std::string>> watched;  // per tick, per feature
        // The callback is set only when something asks for it. It captures by reference, so what
        // it uses is declared before it and lives as long as the replay. It runs after each tick
        // that iterated, so the output of --explain and --why-not comes before the transcript.
        if (explaining || !whyNot.empty() || !watch.empty())
            options.onTick = [&](int tick, const DataInterface& data, const char* reply) {
                if (explaining) {
                    std::printf("[%4d] Orvel: %s\n", tick, *reply ? reply : "(says nothing)");
                    std::fputs(kova::explain::ExplainLastIteration(data, explain, sources).c_str(), stdout);
                }
                if (tick == whyNotAt && !whyNot.empty()) {
                    // Stays false when the conversation ends before the tick asked about, and the
                    // message after the transcript depends on that.
                    answered = true;
                    std::printf("[%4d] why not %s:\n", tick, whyNot.c_str());
                    std::fputs((whyGenerator >= 0 ? kova::explain::WhyNotGenerator(data, explain, whyGenerator)
                                                  : kova::explain::WhyNotEstimator(data, explain, whyEstimator))
                                   .c_str(),
                               stdout);
                }
                // The rows below are only for the watch table, so --explain or --why-not alone
                // collect none.
                if (watch.empty()) return;
                // The reference is used only within this call: the next emplace_back may move the
                // rows.
                std::vector<std::string>& row = watched.emplace_back();
                row.push_back(std::to_string(tick));
                for (const Watched& w : watch) row.push_back(w.Read(data));
            };
        kova::trace::Trace record;
        if (vm.count("plot") || watching) options.record = &record;
        const ReplayResult result = ReplayConversation(engine, options);
        PrintTranscript(result, stdout);
        // With --at 50 and a conversation that ends after 12 ticks, this says why no answer was
        // printed. It is not a failure, and the run goes on.
        if (!whyNot.empty() && !answered)
            std::printf("(no tick %ld: the conversation ran %d ticks, so --why-not had nothing to ask)\n", whyNotAt,
                        result.ticks);
        if (!watch.empty()) {
            std::vector<std::string> header{"tick"};
            for (const Watched& w : watch) header.push_back(w.name);
            // A column is as wide as its longest cell plus one place for the mark, or as its
            // header if that is longer: under the header "anger", cells such as "0.125" give 5 + 1
            // = 6.
            std::vector<size_t> width;
            width.reserve(header.size());
            for (const std::string& h : header) width.push_back(h.size());
            for (const std::vector<std::string>& row : watched)
                for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size() + 1);
            std::printf("Watch:\n");
            // The last column gets width 0 so that the lines do not end in blanks. The star in the
            // format takes an int, hence the cast.
            for (size_t c = 0; c < header.size(); ++c)
                std::printf("  %-*s", c + 1 < header.size() ? static_cast<int>(width[c]) : 0, header[c].c_str());
            std::printf("\n");
            for (size_t r = 0; r < watched.size(); ++r) {
                for (size_t c = 0; c < header.size(); ++c) {
                    // The first row has nothing to be compared with, and column 0 is the tick,
                    // which always differs. The printed texts are compared, so a move from 0.1234
                    // to 0.1231 gets no mark: both read 0.123.
                    const bool changed = c > 0 && r > 0 && watched[r][c] != watched[r - 1][c];
                    const std::string cell = watched[r][c] + (changed ? "*" : "");
                    std::printf("  %-*s", c + 1 < header.size() ? static_cast<int>(width[c]) : 0, cell.c_str());
                }
                std::printf("\n");
            }
        }
        if (!result.traceError.empty())
            throw kova::tool::ToolError("cannot write trace '" + vm["trace"].as<std::string>() +
                                        "' completely: " + result.traceError);
        // Closed here so that a failed write still becomes a failure status, and so that the trace
        // is complete on disk before any watching begins.
        if (trace) trace->Close();
        if (vm.count("plot")) {
            std::vector<int> spaces;
            if (vm.count("spaces")) {
                // The spaces named are drawn instead of the chosen ones. An unknown name throws a
                // TraceError, which the handler below turns into status 2.
                spaces = kova::trace::SpacesNamed(record.catalogue, SplitList(vm["spaces"].as<std::string>()));
            } else {
                spaces = kova::trace::LivelySpaces(record, 6);
            }
            kova::tool::OutputFile plot(vm["plot"].as<std::string>(), "plot");
            const std::string svg = kova::trace::PlotSvg(record, spaces);
            plot.Write(svg);
            plot.Close();
        }
        // Does not return. Whatever must be finished, such as closing the trace and the plot, has
        // to come before this line.
        if (watching) WatchContent(content, options, record);
        // Closing standard output is the last step that can fail; a transcript that could not be
        // written completely then gives a failure status instead of 0.
        kova::tool::CloseStandardOutput();
    } catch (const kova::trace::TraceError& e) {  // a name --spaces or --watch gives is unknown
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 2;
    } catch (...) {
        // Everything but a TraceError ends here, with 1 as the fallback status. FailureStatus is
        // given only the context, so it must be called while the exception is being handled.
        return kova::tool::FailureStatus(program, content, 1);
    }
    return 0;
}
