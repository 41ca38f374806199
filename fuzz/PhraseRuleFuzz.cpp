// The phrase-rule compiler on any rules. Each line is one rule, "id<TAB>text";
// a line without a tab is not a rule. The compiler builds a book or throws
// std::logic_error with a message; anything else escapes as a crash.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "generation/PhraseBook.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> texts;
    std::vector<int> ids;
    for (const std::string& line : fuzz::Lines(data, size, 2 * PhraseBook::kRuleCount)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string number = line.substr(0, tab);
        errno = 0;
        const long id = std::strtol(number.c_str(), nullptr, 10);
        ids.push_back(errno || id > INT_MAX || id < INT_MIN ? INT_MAX : static_cast<int>(id));
        texts.push_back(line.substr(tab + 1));
    }
    std::vector<PhraseRuleText> rules;
    for (size_t i = 0; i < ids.size(); ++i) rules.push_back({ids[i], texts[i].c_str()});
    try {
        const PhraseBook book(rules);
        for (const PhraseRuleText& rule : rules) FUZZ_CHECK(book.Defines(rule.id), "rule %d compiled away", rule.id);
        for (PhraseId id = 0; id < book.RuleCount(); ++id)
            if (book.Defines(id))
                for (const PhraseId used : book.SubRules(id))
                    FUZZ_CHECK(book.Defines(used), "rule %d uses the missing rule %d", id, used);
    } catch (const std::logic_error& e) {
        FUZZ_CHECK(std::strlen(e.what()) > 0, "rejected without a message");
    }
    return 0;
}
