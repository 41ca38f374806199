#include "LinkGrammar.h"

#include "WordClasses.h"

#include <link-grammar/dict-api.h>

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

// Splits `sentence` into words and, unless it has more than `maxWords`, parses
// it and makes its best linkage (none if the parse was cut short: its count
// may be unfinished). Returns false if link-grammar failed a check. The checks
// that garbage fails (in splitting words and in counting islands) leave a
// sentence that can still be deleted; what it was building at that moment is
// lost, some hundred bytes. Nothing here may need destruction.
bool GuardedParse(Sentence sentence, Parse_Options options, int maxWords, Linkage& linkage) {
    std::jmp_buf exit;
    failureExit = &exit;
    if (setjmp(exit) != 0) {
        failureExit = nullptr;
        return false;
    }
    linkage = nullptr;
    if (sentence_split(sentence, options) == 0 && sentence_length(sentence) <= maxWords &&
        sentence_parse(sentence, options) > 0 && !parse_options_timer_expired(options))
        linkage = linkage_create(0, sentence, options);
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

}  // namespace

LinkGrammar::LinkGrammar() {
    if (dictionary_.Get() == nullptr) return;

    linked_ = parse_options_create();
    parse_options_set_verbosity(linked_, 0);
    parse_options_set_spell_guess(linked_, 0);
    parse_options_set_islands_ok(linked_, true);
    parse_options_set_min_null_count(linked_, 0);
    parse_options_set_max_null_count(linked_, 250);
    parse_options_set_linkage_limit(linked_, 100);
    parse_options_set_repeatable_rand(linked_, true);
    parse_options_set_max_parse_time(linked_, ParseWatchdog::kBackstopSeconds);

    // Links of length zero cannot form, so every word comes back as a null word.
    wordsOnly_ = parse_options_create();
    parse_options_set_verbosity(wordsOnly_, 0);
    parse_options_set_spell_guess(wordsOnly_, 0);
    parse_options_set_short_length(wordsOnly_, 0);
    parse_options_set_all_short_connectors(wordsOnly_, true);
    parse_options_set_min_null_count(wordsOnly_, 0);
    parse_options_set_max_null_count(wordsOnly_, 250);
    parse_options_set_linkage_limit(wordsOnly_, 1);
    parse_options_set_repeatable_rand(wordsOnly_, true);
    parse_options_set_max_parse_time(wordsOnly_, ParseWatchdog::kBackstopSeconds);
}

LinkGrammar::~LinkGrammar() {
    if (wordsOnly_ != nullptr) parse_options_delete(wordsOnly_);
    if (linked_ != nullptr) parse_options_delete(linked_);
}

LinkGrammar::Outcome LinkGrammar::ParseLinked(std::string_view text, Span piece, std::chrono::nanoseconds budget,
                                              std::vector<Token>& tokens) {
    return Parse(linked_, true, text, piece, budget, tokens);
}

LinkGrammar::Outcome LinkGrammar::ParseWordsOnly(std::string_view text, Span piece,
                                                 std::chrono::nanoseconds budget, std::vector<Token>& tokens) {
    return Parse(wordsOnly_, false, text, piece, budget, tokens);
}

LinkGrammar::Outcome LinkGrammar::Parse(Parse_Options options, bool withLinks, std::string_view text,
                                        Span piece, std::chrono::nanoseconds budget, std::vector<Token>& tokens) {
    lastCut_ = false;
    if (dictionary_.Get() == nullptr) return Outcome::kNoLinkage;
    piece_.assign(text.substr(piece.begin, piece.end - piece.begin));
    const SentencePtr sentence(sentence_create(piece_.c_str(), dictionary_.Get()));
    if (!sentence) return Outcome::kNoLinkage;

    Linkage made = nullptr;
    watchdog_.Arm(options, budget);
    const bool completed =
        GuardedParse(sentence.get(), options, withLinks ? kMaxLinkedWords : INT_MAX, made);
    lastCut_ = watchdog_.Disarm() || parse_options_timer_expired(options);
    if (!completed) return Outcome::kFailed;
    const LinkagePtr linkage(made);
    if (!linkage) return Outcome::kNoLinkage;
    if (withLinks) ReadLinks(linkage.get());

    const size_t count = linkage_get_num_words(linkage.get());
    for (WordIdx w = 0; w < count; ++w) {
        const size_t begin = linkage_get_word_byte_start(linkage.get(), w);
        const size_t end = linkage_get_word_byte_end(linkage.get(), w);
        if (begin >= end || end > piece_.size()) continue;  // the walls
        Token token;
        token.begin = piece.begin + static_cast<uint32_t>(begin);
        token.end = piece.begin + static_cast<uint32_t>(end);
        const LinkageWord word = SplitLinkageWord(linkage_get_word(linkage.get(), w));
        if (withLinks && !word.unlinked) {
            const WordFacts& facts = facts_[w];
            const WordUse use{facts.headsDeterminer, facts.subject || facts.object ||
                                                         facts.prepositionObject || facts.determined};
            token.linked = true;
            token.classCode = ClassOfLinkedWord(word, use);
            if (facts.subject) token.roleCode = kSubject;
            else if (facts.object) token.roleCode = kDirectObject;
            else if (facts.prepositionObject) token.roleCode = kPrepositionObject;
            else if (token.classCode == kVerb) token.roleCode = kClauseVerb;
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
void LinkGrammar::ReadLinks(Linkage linkage) {
    facts_.assign(linkage_get_num_words(linkage), WordFacts{});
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
        if (left >= facts_.size() || right >= facts_.size()) continue;
        if (type[0] == 'S' && type.substr(0, 2) != "SJ") {
            facts_[type.back() == 'I' ? right : left].subject = true;
        } else if (type == "O") {
            if (subscript.size() < 2 || subscript[1] != 't') facts_[right].object = true;
        } else if (type == "J") {
            facts_[right].prepositionObject = true;
        } else if (type[0] == 'D') {
            facts_[left].headsDeterminer = true;
            facts_[right].determined = true;
        }
    }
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
