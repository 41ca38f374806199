#include "input/Stemmer.h"

#include "core/BoundedCopy.h"

#include <cstring>

namespace kova {

namespace {

// A suffix rule of steps 2 to 4: the first rule whose suffix ends the word
// decides; it is applied only when the stem before the suffix qualifies, and
// no later rule of the step is tried either way.
struct SuffixRule {
    const char* suffix;
    const char* replacement;
    bool afterSOrT = false;  // step 4 "ion": the stem must end in s or t
};

// Replaced when the stem's measure is above 0. "bli" (for the paper's "abli")
// and "logi" follow the reference program rather than the paper.
// clang-format off
constexpr SuffixRule kStep2[] = {
    {"ational", "ate"}, {"tional", "tion"},
    {"enci", "ence"},   {"anci", "ance"},
    {"izer", "ize"},
    {"bli", "ble"},     {"alli", "al"},     {"entli", "ent"}, {"eli", "e"}, {"ousli", "ous"},
    {"ization", "ize"}, {"ation", "ate"},   {"ator", "ate"},
    {"alism", "al"},    {"iveness", "ive"}, {"fulness", "ful"}, {"ousness", "ous"},
    {"aliti", "al"},    {"iviti", "ive"},   {"biliti", "ble"},
    {"logi", "log"},
};
// clang-format on

// Replaced when the stem's measure is above 0.
// clang-format off
constexpr SuffixRule kStep3[] = {
    {"icate", "ic"}, {"ative", ""}, {"alize", "al"},
    {"iciti", "ic"},
    {"ical", "ic"},  {"ful", ""},
    {"ness", ""},
};
// clang-format on

// Removed when the stem's measure is above 1.
// clang-format off
constexpr SuffixRule kStep4[] = {
    {"al", ""},
    {"ance", ""}, {"ence", ""},
    {"er", ""},
    {"ic", ""},
    {"able", ""}, {"ible", ""},
    {"ant", ""},  {"ement", ""}, {"ment", ""}, {"ent", ""},
    {"ion", "", true}, {"ou", ""},
    {"ism", ""},
    {"ate", ""},  {"iti", ""},
    {"ous", ""},
    {"ive", ""},
    {"ize", ""},
};
// clang-format on

// One word being stemmed: b[0..k] is the current word; after a successful
// Ends, b[0..j] is the stem before the matched suffix.
class PorterStemmer {
public:
    PorterStemmer(char* buffer, int length) : b(buffer), k(length - 1) {}

    // Returns the stem's length.
    int Run() {
        if (k <= 1) return k + 1;  // one or two characters: left as they are
        Step1ab();
        if (k > 0) {
            Step1c();
            ApplyFirst(kStep2, 0);
            ApplyFirst(kStep3, 0);
            ApplyFirst(kStep4, 1);
            Step5();
        }
        return k + 1;
    }

private:
    static bool IsVowelLetter(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

    // Anything but a lower-case vowel is a consonant, except a y that follows
    // a consonant.
    bool IsConsonant(int i) const {
        if (IsVowelLetter(b[i])) return false;
        if (b[i] != 'y') return true;
        return i == 0 || !IsConsonant(i - 1);
    }

    // The number of vowel-consonant sequences in b[0..j].
    int Measure() const {
        int n = 0;
        int i = 0;
        while (i <= j && IsConsonant(i)) ++i;
        while (i <= j) {
            while (i <= j && !IsConsonant(i)) ++i;
            if (i > j) break;
            ++n;
            while (i <= j && IsConsonant(i)) ++i;
        }
        return n;
    }

    bool VowelInStem() const {
        for (int i = 0; i <= j; ++i)
            if (!IsConsonant(i)) return true;
        return false;
    }

    bool DoubleConsonant(int i) const { return i >= 1 && b[i] == b[i - 1] && IsConsonant(i); }

    // Consonant-vowel-consonant ending at i, the last consonant not w, x or y.
    bool Cvc(int i) const {
        if (i < 2 || !IsConsonant(i) || IsConsonant(i - 1) || !IsConsonant(i - 2)) return false;
        return b[i] != 'w' && b[i] != 'x' && b[i] != 'y';
    }

    bool Ends(const char* suffix) {
        const int length = static_cast<int>(std::strlen(suffix));
        if (length > k + 1) return false;
        if (std::memcmp(b + k - length + 1, suffix, length) != 0) return false;
        j = k - length;
        return true;
    }

    // Replaces b[j+1..k] by text; never longer than what it replaces.
    void SetTo(const char* text) {
        const int length = static_cast<int>(std::strlen(text));
        std::memcpy(b + j + 1, text, length);
        k = j + length;
    }

    template <int N>
    void ApplyFirst(const SuffixRule (&rules)[N], int measureAbove) {
        for (const SuffixRule& rule : rules) {
            if (!Ends(rule.suffix)) continue;
            const bool stemOk = !rule.afterSOrT || (j >= 0 && (b[j] == 's' || b[j] == 't'));
            if (stemOk && Measure() > measureAbove) SetTo(rule.replacement);
            return;
        }
    }

    // Plurals, then -ed and -ing.
    void Step1ab() {
        if (b[k] == 's') {
            if (Ends("sses"))
                k -= 2;
            else if (Ends("ies"))
                SetTo("i");
            else if (b[k - 1] != 's')
                --k;
        }
        if (Ends("eed")) {
            if (Measure() > 0) --k;
        } else if ((Ends("ed") || Ends("ing")) && VowelInStem()) {
            k = j;
            if (Ends("at"))
                SetTo("ate");
            else if (Ends("bl"))
                SetTo("ble");
            else if (Ends("iz"))
                SetTo("ize");
            else if (DoubleConsonant(k)) {
                if (b[k] != 'l' && b[k] != 's' && b[k] != 'z') --k;
            } else if (Measure() == 1 && Cvc(k))
                SetTo("e");
        }
    }

    // Terminal y to i when the stem has a vowel.
    void Step1c() {
        if (Ends("y") && VowelInStem()) b[k] = 'i';
    }

    // A final e, and a final double l.
    void Step5() {
        j = k;
        if (b[k] == 'e') {
            const int m = Measure();
            if (m > 1 || (m == 1 && !Cvc(k - 1))) --k;
        }
        if (b[k] == 'l' && DoubleConsonant(k) && Measure() > 1) --k;
    }

    char* b;
    int k;
    int j = 0;
};

}  // namespace

void StemInPlace(char* buffer) {
    const int length = PorterStemmer(buffer, static_cast<int>(std::strlen(buffer))).Run();
    buffer[length] = 0;
}

void Stem(const char* word, char (&out)[256]) {
    kova::CopyBounded(out, word);
    StemInPlace(out);
}

}  // namespace kova
