#include "LinkGrammar.h"

#include "WordClasses.h"

#include <link-grammar/dict-api.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <memory>

namespace linkparser {
namespace {

// link-grammar separates a dictionary word from its subscript with this byte.
constexpr char kSubscriptMark = '\3';

// Words (walls included) beyond which a piece is not linked. Pieces are cut to
// far fewer tokens; one that still splits into more is garbage whose many
// readings can keep link-grammar busy after the count, where its time limit
// is no longer checked.
constexpr int kMaxLinkedWords = 40;

// How a parse went.
struct ParseRun {
    LinkGrammar::Bounds bounds;
    bool stepped = false;  // one count at a time, see ParseInPasses
    int maxWords = INT_MAX;
    Linkage linkage = nullptr;
    bool bound = false;  // a bound stopped it before a linkage was found
    int passWords = 0;   // of bounds.passWords, spent
};

// Parses with the fewest null words that give a linkage, one count (pass) at
// a time, as link-grammar would, within run.bounds; returns the number of
// linkages found, 0 if none. Nothing but the backstop cuts a pass short, and
// one pass over garbage can take seconds while the passes before it took a
// few milliseconds; the bounds stop before such passes, whatever the
// machine's speed.
//
// The count with no null word is asked alone: most pieces link with none,
// and asking for more would have link-grammar keep a copy of every word's
// readings in case it needs them. The counts after it that the bounds allow
// are asked in one call, which link-grammar runs as the same passes one
// after the other, stopping at the first that finds a linkage, but readies
// the sentence for them once instead of once a pass. It gives up early only
// where a count overflows; the passes after that one are asked anew.
int ParseInPasses(Sentence sentence, Parse_Options options, ParseRun& run) {
    const int words = sentence_length(sentence);
    const int lastNulls = std::min(words, run.bounds.maxNulls(words, run.bounds.unknownWords));  // -1: none
    for (int nulls = 0; nulls <= lastNulls;) {
        const int affordable = words > 0 ? (run.bounds.passWords - run.passWords) / words : lastNulls + 1;
        if (affordable <= 0) break;
        const int last = nulls == 0 ? 0 : std::min(lastNulls, nulls + affordable - 1);
        parse_options_set_min_null_count(options, nulls);
        parse_options_set_max_null_count(options, last);
        const int found = sentence_parse(sentence, options);
        // The count it ended with, the one that found a linkage if any.
        const int reached = std::clamp(sentence_null_count(sentence), nulls, last);
        run.passWords += (reached - nulls + 1) * words;
        if (found > 0 || parse_options_timer_expired(options)) return found;
        nulls = reached + 1;
    }
    run.bound = true;
    return 0;
}

// Splits `sentence` into words and, unless it has more than `maxWords`, parses
// it and makes its best linkage (none if the backstop cut the parse short: its
// count may be unfinished). Returns false if link-grammar failed a check. The checks
// that garbage fails (in splitting words and in counting islands) leave a
// sentence that can still be deleted; what it was building at that moment is
// lost, some hundred bytes. Nothing here may need destruction.
bool GuardedParse(Sentence sentence, Parse_Options options, ParseRun& run) {
    std::jmp_buf exit;
    failureExit = &exit;
    if (setjmp(exit) != 0) {
        failureExit = nullptr;
        return false;
    }
    run.linkage = nullptr;
    if (sentence_split(sentence, options) == 0) {
        if (sentence_length(sentence) > run.maxWords) {
            run.bound = true;
        } else {
            const int found = run.stepped ? ParseInPasses(sentence, options, run) : sentence_parse(sentence, options);
            if (found > 0 && !parse_options_timer_expired(options)) run.linkage = linkage_create(0, sentence, options);
        }
    }
    failureExit = nullptr;
    return true;
}

struct SentenceDeleter {
    void operator()(Sentence_s* sentence) const { sentence_delete(sentence); }
};
struct LinkageDeleter {
    void operator()(Linkage_s* linkage) const { linkage_delete(linkage); }
};
using SentencePtr = std::unique_ptr<Sentence_s, SentenceDeleter>;
using LinkagePtr = std::unique_ptr<Linkage_s, LinkageDeleter>;

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Letters, digits, apostrophes and any byte of a UTF-8 sequence.
bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || IsUpper(c) || (c >= '0' && c <= '9') || c == '\'' ||
           static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

ParseWorkspace::ParseWorkspace(Kind kind) {
    if (dictionary_.Get() == nullptr) return;
    options_.reset(parse_options_create());
    Parse_Options options = options_.get();
    parse_options_set_verbosity(options, 0);
    parse_options_set_spell_guess(options, 0);
    parse_options_set_min_null_count(options, 0);
    parse_options_set_max_null_count(options, 250);
    parse_options_set_repeatable_rand(options, true);
    if (kind == Kind::kLinked) {
        parse_options_set_islands_ok(options, true);
        parse_options_set_linkage_limit(options, 100);
    } else {
        // Links of length zero cannot form, so every word comes back as a null word.
        parse_options_set_short_length(options, 0);
        parse_options_set_all_short_connectors(options, true);
        parse_options_set_linkage_limit(options, 1);
    }
}

ParseWorkspace::~ParseWorkspace() = default;

// A linked parse as a worker runs it. It owns the piece and the results, so
// that one left behind needs nothing of the parser that asked for it.
struct LinkGrammar::LinkedJob final : ParsePool::Job {
    std::string text;
    Bounds bounds;
    Outcome outcome = Outcome::kNoLinkage;
    Stop stop = Stop::kNone;
    int passWords = 0;
    std::vector<Token> tokens;

    void Run(ParseWorkspace& workspace) override {
        const ThreadLocaleScope locale(workspace.dictionary_.Utf8());
        const QuietScope quiet;
        // Its caller stops waiting at the deadline; the parse itself runs to its end.
        outcome = Parse(workspace, true, text, Span{0, static_cast<uint32_t>(text.size())}, bounds,
                        Clock::time_point::max(), tokens, stop, passWords);
    }
};

LinkGrammar::LinkGrammar(ParsePool& pool) : pool_(pool), wordsOnly_(ParseWorkspace::Kind::kWordsOnly) {}

LinkGrammar::~LinkGrammar() = default;

LinkGrammar::Outcome LinkGrammar::ParseLinked(std::string_view text, Span piece, Bounds bounds,
                                              Clock::time_point deadline, std::vector<Token>& tokens) {
    lastStop_ = Stop::kNone;
    lastPassWords_ = 0;
    if (dictionary_.Get() == nullptr) return Outcome::kNoLinkage;
    if (inFlight_) {
        if (!pool_.Wait(*inFlight_, deadline)) {
            lastStop_ = Stop::kLeftBehind;
            return Outcome::kNoLinkage;
        }
        inFlight_.reset();
    }
    // With the watchdog there to cut it at the deadline, the parse runs here:
    // a worker would only add its hand-offs to a wait that ends no sooner.
    // The Scope the caller holds gives this thread the locale and the quiet.
    if (ParseWatchdog::Running() && Clock::now() < deadline) {
        if (!callerLinked_) callerLinked_ = std::make_unique<ParseWorkspace>(ParseWorkspace::Kind::kLinked);
        return Parse(*callerLinked_, true, text, piece, bounds, deadline, tokens, lastStop_, lastPassWords_);
    }
    const auto job = std::make_shared<LinkedJob>();
    job->text.assign(text.substr(piece.begin, piece.end - piece.begin));
    job->bounds = bounds;
    switch (pool_.Run(job, deadline)) {
        case ParsePool::Result::kDone:
            break;
        case ParsePool::Result::kNoThread:
            if (!callerLinked_) callerLinked_ = std::make_unique<ParseWorkspace>(ParseWorkspace::Kind::kLinked);
            job->Run(*callerLinked_);
            break;
        case ParsePool::Result::kLate:
            inFlight_ = job;
            lastStop_ = Stop::kLeftBehind;
            return Outcome::kNoLinkage;
        case ParsePool::Result::kWithdrawn:
            lastStop_ = Stop::kLeftBehind;
            return Outcome::kNoLinkage;
    }
    lastStop_ = job->stop;
    lastPassWords_ = job->passWords;
    for (Token token : job->tokens) {
        token.begin += piece.begin;
        token.end += piece.begin;
        tokens.push_back(token);
    }
    return job->outcome;
}

LinkGrammar::Outcome LinkGrammar::ParseWordsOnly(std::string_view text, Span piece, std::vector<Token>& tokens) {
    lastStop_ = Stop::kNone;
    lastPassWords_ = 0;
    int passWords = 0;
    return Parse(wordsOnly_, false, text, piece, Bounds{}, Clock::time_point::max(), tokens, lastStop_, passWords);
}

LinkGrammar::Outcome LinkGrammar::Parse(ParseWorkspace& workspace, bool withLinks, std::string_view text, Span piece,
                                        Bounds bounds, Clock::time_point deadline, std::vector<Token>& tokens,
                                        Stop& stop, int& passWords) {
    stop = Stop::kNone;
    passWords = 0;
    if (workspace.dictionary_.Get() == nullptr) return Outcome::kNoLinkage;
    Parse_Options options = workspace.options_.get();
    std::string& pieceText = workspace.piece_;
    pieceText.assign(text.substr(piece.begin, piece.end - piece.begin));
    const SentencePtr sentence(sentence_create(pieceText.c_str(), workspace.dictionary_.Get()));
    if (!sentence) return Outcome::kNoLinkage;

    ParseRun run;
    run.bounds = bounds;
    run.stepped = withLinks;
    run.maxWords = withLinks ? kMaxLinkedWords : INT_MAX;
    workspace.watchdog_.Arm(options, deadline);
    const bool completed = GuardedParse(sentence.get(), options, run);
    passWords = run.passWords;
    if (workspace.watchdog_.Disarm() || parse_options_timer_expired(options))
        stop = Stop::kBackstop;
    else if (run.bound)
        stop = Stop::kBound;
    if (!completed) return Outcome::kFailed;
    const LinkagePtr linkage(run.linkage);
    if (!linkage) return Outcome::kNoLinkage;
    if (withLinks) ReadLinks(linkage.get(), workspace.facts_);

    const size_t count = linkage_get_num_words(linkage.get());
    for (WordIdx w = 0; w < count; ++w) {
        const size_t begin = linkage_get_word_byte_start(linkage.get(), w);
        const size_t end = linkage_get_word_byte_end(linkage.get(), w);
        if (begin >= end || end > pieceText.size()) continue;  // the walls
        Token token;
        token.begin = piece.begin + static_cast<uint32_t>(begin);
        token.end = piece.begin + static_cast<uint32_t>(end);
        const LinkageWord word = SplitLinkageWord(linkage_get_word(linkage.get(), w));
        if (withLinks && !word.unlinked) {
            const WordFacts& facts = workspace.facts_[w];
            const WordUse use{facts.headsDeterminer,
                              facts.subject || facts.object || facts.prepositionObject || facts.determined};
            token.linked = true;
            token.classCode = ClassOfLinkedWord(word, use);
            if (facts.subject)
                token.roleCode = kSubject;
            else if (facts.object)
                token.roleCode = kDirectObject;
            else if (facts.prepositionObject)
                token.roleCode = kPrepositionObject;
            else if (token.classCode == kVerb)
                token.roleCode = kClauseVerb;
        }
        tokens.push_back(token);
    }
    return Outcome::kParsed;
}

// Link types by their upper-case part: S joins a subject (left; right for the
// inverted SI, SXI, SFI) to its verb, SJ joins conjoined subjects instead; O a
// verb to its object (right), unless the subscript's second letter is "t", the
// complement of "be"; J a preposition to its object (right); D* a determiner
// (left) to its noun.
void LinkGrammar::ReadLinks(Linkage linkage, std::vector<WordFacts>& facts) {
    facts.assign(linkage_get_num_words(linkage), WordFacts{});
    const size_t links = linkage_get_num_links(linkage);
    for (LinkIdx k = 0; k < links; ++k) {
        const char* label = linkage_get_link_label(linkage, k);
        if (label == nullptr) continue;
        const std::string_view name(label);
        size_t upper = 0;
        while (upper < name.size() && IsUpper(name[upper])) ++upper;
        const std::string_view type = name.substr(0, upper);
        const std::string_view subscript = name.substr(upper);
        if (type.empty()) continue;
        const WordIdx left = linkage_get_link_lword(linkage, k);
        const WordIdx right = linkage_get_link_rword(linkage, k);
        if (left >= facts.size() || right >= facts.size()) continue;
        if (type[0] == 'S' && type.substr(0, 2) != "SJ") {
            facts[type.back() == 'I' ? right : left].subject = true;
        } else if (type == "O") {
            if (subscript.size() < 2 || subscript[1] != 't') facts[right].object = true;
        } else if (type == "J") {
            facts[right].prepositionObject = true;
        } else if (type[0] == 'D') {
            facts[left].headsDeterminer = true;
            facts[right].determined = true;
        }
    }
}

int LinkGrammar::UnknownWords(std::string_view text, Span piece) {
    if (dictionary_.Get() == nullptr) return 0;
    int unknown = 0;
    const std::string_view span = text.substr(piece.begin, piece.end - piece.begin);
    for (size_t i = 0; i < span.size();) {
        if (!IsWordByte(span[i])) {
            ++i;
            continue;
        }
        const size_t begin = i;
        while (i < span.size() && IsWordByte(span[i])) ++i;
        StraightenApostrophes(span.substr(begin, i - begin), word_);
        word_.erase(0, word_.find_first_not_of('\''));
        word_.erase(word_.find_last_not_of('\'') + 1);
        if (!HasLetter(word_)) continue;
        NormaliseWord(word_, lower_);
        if (Knows(word_) || Knows(lower_)) continue;
        const size_t apostrophe = lower_.rfind('\'');
        if (apostrophe != std::string::npos && apostrophe > 0 && Knows(lower_.substr(apostrophe)) &&
            (Knows(word_.substr(0, apostrophe)) || Knows(lower_.substr(0, apostrophe))))
            continue;
        // link-grammar splits at apostrophes in every way it can and guesses at each part.
        for (size_t part = 0; part < lower_.size();) {
            const size_t next = std::min(lower_.find('\'', part), lower_.size());
            if (next > part) ++unknown;
            part = next + 1;
        }
    }
    return unknown;
}

// An entry of the word's own: dictionary_word_is_known would also count a
// word its patterns match, which gets the many readings of a guess.
bool LinkGrammar::Knows(const std::string& word) const {
    Dict_node* const entries = dictionary_lookup_list(dictionary_.Get(), word.c_str());
    free_lookup_list(dictionary_.Get(), entries);
    return entries != nullptr;
}

int LinkGrammar::DictionaryClass(std::string_view word) {
    if (!HasLetter(word)) return kNoClass;
    if (const int closed = ClassOfClosedWord(word); closed != kNoClass) return closed;
    if (dictionary_.Get() == nullptr) return kNoClass;
    StraightenApostrophes(word, word_);
    if (const int asTyped = LookUpClass(word_); asTyped != kNoClass) return asTyped;
    std::string lower;
    NormaliseWord(word, lower);
    return lower == word_ ? kNoClass : LookUpClass(lower);
}

int LinkGrammar::LookUpClass(const std::string& word) const {
    Dict_node* const entries = dictionary_lookup_list(dictionary_.Get(), word.c_str());
    int best = kNoClass;
    for (const Dict_node* entry = entries; entry != nullptr; entry = entry->right) {
        const std::string_view name(entry->string);
        const size_t mark = name.find(kSubscriptMark);
        if (mark != std::string_view::npos) best = PreferredClass(best, ClassOfSubscript(name.substr(mark + 1)));
    }
    free_lookup_list(dictionary_.Get(), entries);
    return best;
}

}  // namespace linkparser
