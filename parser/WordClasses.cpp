#include "WordClasses.h"

#include "Token.h"

namespace linkparser {
namespace {

// Words the dictionary gives no usable subscript: pronouns (personal,
// reflexive, possessive, demonstrative) and articles; auxiliaries and modals in
// their contracted and negated forms, and the apostrophe-less negations chat
// spells them with.
// clang-format off
constexpr std::string_view kPronouns[] = {
    "i", "me", "my", "mine", "myself", "you", "your", "yours", "yourself", "yourselves",
    "he", "him", "his", "himself", "she", "her", "hers", "herself", "it", "its", "itself",
    "we", "us", "our", "ours", "ourselves", "they", "them", "their", "theirs", "themselves",
    "this", "that", "these", "those",
};
// clang-format on

constexpr std::string_view kArticles[] = {"a", "an", "the"};

// clang-format off
constexpr std::string_view kAuxiliaries[] = {
    "am", "is", "are", "was", "were", "be", "been", "being", "'m", "'re", "'s", "'ll", "'ve", "'d",
    "do", "does", "did", "have", "has", "had", "can", "could", "will", "would", "shall", "should",
    "may", "might", "must", "ought",
    "don't", "doesn't", "didn't", "can't", "cannot", "couldn't", "won't", "wouldn't", "shouldn't",
    "isn't", "aren't", "wasn't", "weren't", "haven't", "hasn't", "hadn't", "ain't", "mustn't",
    "mightn't", "needn't", "shan't",
    "dont", "doesnt", "didnt", "couldnt", "wouldnt", "shouldnt", "isnt", "arent", "wasnt", "werent",
    "havent", "hasnt", "hadnt", "aint", "gonna", "wanna", "gotta",
};
// clang-format on

template <size_t N>
bool Contains(const std::string_view (&words)[N], std::string_view word) {
    for (const std::string_view w : words)
        if (w == word) return true;
    return false;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int ClassOfNormalisedWord(std::string_view word) {
    if (Contains(kPronouns, word)) return kPronoun;
    if (Contains(kArticles, word)) return kDeterminer;
    if (Contains(kAuxiliaries, word)) return kVerb;
    return kNoClass;
}

// "that" is a demonstrative only as a determiner or pronoun, not as the
// conjunction or relative ("j-c", "j-r", "j-t" ...).
bool IsThatConjunction(std::string_view normalised, std::string_view subscript) {
    return normalised == "that" && StartsWith(subscript, "j-") && subscript != "j-d" && subscript != "j-p";
}

// A word the dictionary files under several classes counts as its verb first:
// in these conversations "hate", "love", "dump" and "leave" are what matter.
int Rank(int classCode) {
    switch (classCode) {
        case kVerb:
            return 4;
        case kNoun:
            return 3;
        case kAdjectiveOrAdverb:
            return 2;
        case kDeterminer:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

// Punctuation, emoticons and symbols have no class, whatever subscript the
// dictionary files them under ("," is also ",.v").
bool HasLetter(std::string_view word) {
    for (const char c : word)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

void StraightenApostrophes(std::string_view word, std::string& out) {
    out.clear();
    for (size_t i = 0; i < word.size(); ++i) {
        if (word.substr(i, 3) == "\xE2\x80\x99") {
            out += '\'';
            i += 2;
        } else {
            out += word[i];
        }
    }
}

void NormaliseWord(std::string_view word, std::string& out) {
    StraightenApostrophes(word, out);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

LinkageWord SplitLinkageWord(std::string_view printed) {
    LinkageWord word;
    if (printed.size() >= 2 && printed.front() == '[' && printed.back() == ']') {
        word.base = printed.substr(1, printed.size() - 2);
        word.unlinked = true;
        return word;
    }
    const size_t mark = printed.find('[', 1);
    if (mark != std::string_view::npos) {
        word.base = printed.substr(0, mark);
        const size_t close = printed.find(']', mark);
        if (close != std::string_view::npos && close + 1 < printed.size() && printed[close + 1] == '.')
            word.subscript = printed.substr(close + 2);
        return word;
    }
    const size_t dot = printed.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < printed.size()) {
        word.base = printed.substr(0, dot);
        word.subscript = printed.substr(dot + 1);
    } else {
        word.base = printed;
    }
    return word;
}

// The dictionary's subscripts: v, w, q verbs (-d past), g gerunds; n nouns (n-u
// uncountable ...), s, f, m, b, t, u, ti, tz kinds of nouns; a adjectives (a-c, a-s
// degrees), e and ee adverbs; d determiners. Everything else (r, h, ij, j-..., i,
// id, eq, x, vote, v-fill ...) marks words that are none of these.
int ClassOfSubscript(std::string_view s) {
    if (s == "v" || s == "v-d" || s == "w" || s == "w-d" || s == "q" || s == "q-d" || s == "g") return kVerb;
    if ((!s.empty() && s[0] == 'n') || s == "s" || s == "f" || s == "m" || s == "b" || s == "t" || s == "u" ||
        s == "ti" || s == "tz")
        return kNoun;
    if (s == "a" || s == "a-c" || s == "a-s" || s == "e" || s == "ee") return kAdjectiveOrAdverb;
    if (s == "d") return kDeterminer;
    return kNoClass;
}

int ClassOfClosedWord(std::string_view word) {
    if (!HasLetter(word)) return kNoClass;
    std::string normalised;
    NormaliseWord(word, normalised);
    return ClassOfNormalisedWord(normalised);
}

int PreferredClass(int a, int b) { return Rank(b) > Rank(a) ? b : a; }

int ClassOfLinkedWord(const LinkageWord& word, const WordUse& use) {
    if (!HasLetter(word.base)) return kNoClass;
    std::string normalised;
    std::string_view subscript = word.subscript;
    if (StartsWith(subscript, "#")) {
        // A chat spelling read as a dictionary word ("u" as "you").
        NormaliseWord(subscript.substr(1), normalised);
        subscript = {};
    } else {
        NormaliseWord(word.base, normalised);
    }
    const int closed = ClassOfNormalisedWord(normalised);
    if (closed == kPronoun) return IsThatConjunction(normalised, subscript) ? kNoClass : kPronoun;
    if (closed == kDeterminer || use.headsDeterminerLink) return kDeterminer;
    if (subscript == "p") return use.inNounPosition ? kNoun : kNoClass;
    if (const int bySubscript = ClassOfSubscript(subscript); bySubscript != kNoClass) return bySubscript;
    return subscript.empty() ? closed : kNoClass;
}

}  // namespace linkparser
