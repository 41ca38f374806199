// The lexicon on any words: each word added with a bit is found with that bit
// in any letter case, a word outside the table adds nothing and finds
// nothing, and a prefix that was never added holds no bit of its own.
#include <cctype>
#include <string>
#include <unordered_set>
#include <vector>

#include "FuzzCheck.h"
#include "input/Lexicon.h"

using namespace kova;

namespace {

bool FitsTable(const std::string& word) {
    // Folding moves only A-Z, and within the table.
    for (const char c : word)
        if (static_cast<unsigned char>(c) >= LexiconNode::kChildCount) return false;
    return true;
}

std::string SwapCase(std::string word) {
    for (char& c : word) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 128) c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return word;
}

std::string Folded(std::string word) {
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return word;
}

}  // namespace

// Each line is a word; its first byte chooses the bit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct Entry {
        std::string word;
        int bit;
    };
    std::vector<Entry> entries;
    for (std::string& line : fuzz::Lines(data, size, 64)) {
        if (line.empty()) continue;
        const int bit = static_cast<unsigned char>(line[0]) * 37 % 2000;  // some past the inline words
        line.erase(0, 1);
        line.resize(std::char_traits<char>::length(line.c_str()));
        entries.push_back({line, bit});
    }

    Lexicon lexicon;
    std::unordered_set<std::string> added;
    for (const Entry& e : entries) {
        lexicon.Add(e.word.c_str(), e.bit);
        added.insert(Folded(e.word));
    }
    for (const Entry& e : entries) {
        const WordMask& mask = lexicon.Lookup(e.word.c_str());
        if (!FitsTable(e.word)) {
            FUZZ_CHECK(!mask.Any(), "a word outside the table has bits");
            continue;
        }
        FUZZ_CHECK(mask.Test(e.bit), "\"%s\" lost bit %d", e.word.c_str(), e.bit);
        FUZZ_CHECK(lexicon.Lookup(SwapCase(e.word).c_str()) == mask, "\"%s\" depends on letter case", e.word.c_str());
        // A proper prefix holds only the bits of words that fold to it.
        if (e.word.size() > 1) {
            const std::string prefix = Folded(e.word.substr(0, e.word.size() - 1));
            if (!added.count(prefix))
                FUZZ_CHECK(!lexicon.Lookup(prefix.c_str()).Any(), "prefix \"%s\" has bits", prefix.c_str());
        }
    }
    return 0;
}
