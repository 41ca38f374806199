// Reads the space entries (SpaceCatalogue.cpp) into definitions.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "spaces/SpaceCatalogue.h"

namespace {

// Plain ASCII tests: they ignore the locale and, unlike std::isspace and std::isdigit, are defined
// for negative char values as well.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A cursor over one entry; the first failure is kept, with its line.
class EntryReader {
public:
    // The text is not copied and must outlive the reader. Each read first skips white space, then
    // moves pos_ past what it took; a failed one leaves pos_ at the offending spot, where Fail
    // looks for its line.
    explicit EntryReader(std::string_view text) : text_(text) {}

    // The word must not be empty, as its last character is inspected. White space is skipped only
    // in front of it: blanks inside a phrase such as "initial state" must match exactly.
    bool Literal(std::string_view word) {
        SkipSpace();
        const size_t end = pos_ + word.size();
        // A word must end where the text's word ends: "Space" is no match for "Spaces".
        const bool cut = IsWordChar(word.back()) && end < text_.size() && IsWordChar(text_[end]);
        if (text_.substr(pos_, word.size()) != word || cut) {
            std::string expected(1, '"');  // built step by step: g++ 12 misreads the one-line form
            expected.append(word).push_back('"');
            return Fail(expected);
        }
        pos_ = end;
        return true;
    }

    // Looks ahead without consuming the character or recording an error, so a caller can choose
    // between two forms.
    bool Next(char c) {
        SkipSpace();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    // There are no escapes: the name runs to the next quote, which must come before the line ends.
    // With no newline left, find gives npos, the largest value, and the comparison with it never
    // fails.
    bool Quoted(std::string& out) {
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("a quoted name");
        const size_t close = text_.find('"', pos_ + 1);
        const size_t newline = text_.find('\n', pos_ + 1);
        if (close == std::string_view::npos || close > newline) return Fail("a closing quote");
        out.assign(text_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        return true;
    }

    // The digit test keeps out a minus sign, which from_chars would accept, so a value read here
    // is never negative. One too large for int is refused, not wrapped.
    bool Int(int& out) {
        SkipSpace();
        const char* first = text_.data() + pos_;
        const char* last = text_.data() + text_.size();
        if (first == last || !IsDigit(*first)) return Fail("a number");
        const auto [end, ec] = std::from_chars(first, last, out);
        if (ec != std::errc()) return Fail("a number in range");
        pos_ += static_cast<size_t>(end - first);
        return true;
    }

    // Digits, optionally a point and more digits: a full stop after a whole
    // number ends the sentence, it is not a decimal point.
    bool Weight(float& out) {
        SkipSpace();
        size_t end = pos_;
        while (end < text_.size() && IsDigit(text_[end])) ++end;
        if (end == pos_) return Fail("a weight");
        // In "3." followed by a line break the weight is 3 and the point is left for the caller;
        // in "3.5." it is 3.5 and only the last point is left.
        if (end + 1 < text_.size() && text_[end] == '.' && IsDigit(text_[end + 1])) {
            ++end;
            while (end < text_.size() && IsDigit(text_[end])) ++end;
        }
        const auto [stop, ec] = std::from_chars(text_.data() + pos_, text_.data() + end, out);
        if (ec != std::errc() || stop != text_.data() + end) return Fail("a weight");
        pos_ = end;
        return true;
    }

    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }

    // Returns false in every case, so that a reader can fail and return in one statement. Later
    // failures are ignored, since they would only follow from the first.
    bool Fail(const std::string& expected) {
        if (!error_.empty()) return false;
        int line = 1;
        for (size_t i = 0; i < pos_ && i < text_.size(); ++i)
            if (text_[i] == '\n') ++line;
        const size_t eol = text_.find('\n', pos_);
        const std::string_view rest =
            text_.substr(pos_, eol == std::string_view::npos ? std::string_view::npos : eol - pos_);
        error_ = "line " + std::to_string(line) + ": expected " + expected + " at '" + std::string(rest) + "'";
        return false;
    }

    // A problem found after the text was read, reported against the entry.
    bool Invalid(const std::string& what) {
        if (error_.empty()) error_ = what;
        return false;
    }

    const std::string& Error() const { return error_; }

private:
    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

bool ValidName(const std::string& name) { return !name.empty() && name.size() < kSpaceNameSize; }

// A target still known by name: it may be a state that has not been read yet, so its index is
// looked up later.
struct PendingWeight {
    std::string to;
    float weight;
};

// Reads one state, from its dash to the full stop after its last weight. At least one weight is
// required, and the targets go to weights unresolved.
bool ReadState(EntryReader& in, int position, StateDefinition& state, std::vector<PendingWeight>& weights) {
    int k = -1;
    if (!in.Literal("-") || !in.Int(k)) return false;
    // The written number must equal the position, counted from 0: the third state has to be
    // numbered 2. Indices can then stand for states everywhere else.
    if (k != position)
        return in.Invalid("state " + std::to_string(k) + " listed at position " + std::to_string(position));
    if (!in.Quoted(state.name) || !in.Literal(":") || !in.Literal("evidence")) return false;
    if (in.Next('"')) {
        if (!in.Quoted(state.estimatorName) || !in.Literal("(") || !in.Int(state.estimator) || !in.Literal(")"))
            return false;
        // Only the upper bound needs a test, because Int yields no negative number: 957 is the
        // last index accepted.
        if (state.estimator >= kCatalogueEstimatorCount)
            return in.Invalid("state \"" + state.name + "\": no estimator " + std::to_string(state.estimator));
    } else if (!in.Literal("none (stays 0)")) {
        return false;
    }
    if (!in.Literal(";") || !in.Literal("to")) return false;
    for (;;) {
        PendingWeight w;
        if (!in.Quoted(w.to) || !in.Weight(w.weight)) return false;
        weights.push_back(w);
        if (in.Next(',')) {
            // The result can be ignored, as Next has just seen the comma.
            in.Literal(",");
            continue;
        }
        return in.Literal(".");
    }
}

}  // namespace

int SpaceDefinition::StateIndex(std::string_view stateName) const {
    for (size_t k = 0; k < states.size(); ++k)
        if (states[k].name == stateName) return static_cast<int>(k);
    return -1;
}

// Works in two stages: the text is read with targets kept as names, then names are checked and
// resolved to indices. The flag ok carries the first failure through each later step, which is
// then skipped. On false, error is set and out may be partly filled.
bool ReadSpaceDefinition(std::string_view text, SpaceDefinition& out, std::string& error) {
    EntryReader in(text);
    out = SpaceDefinition();
    int count = 0;
    std::string initial;
    // The && chain fixes the order of reading and stops at the first piece that does not match.
    bool ok = in.Literal("Space") && in.Int(out.index) && in.Quoted(out.name) && in.Literal("(") && in.Int(count) &&
              in.Literal("states;") && in.Literal("initial state") && in.Quoted(initial) && in.Literal("):");
    if (ok && count < 1) ok = in.Invalid("a space needs at least one state");

    std::vector<std::vector<PendingWeight>> pending;
    for (int k = 0; ok && k < count; ++k) {
        out.states.emplace_back();
        pending.emplace_back();
        ok = ReadState(in, k, out.states.back(), pending.back());
    }
    // Catches a count that is too low. One that is too high fails earlier, when ReadState finds no
    // dash.
    if (ok && !in.AtEnd()) ok = in.Fail("the end of the entry after " + std::to_string(count) + " states");
    if (ok && !ValidName(out.name)) ok = in.Invalid("space name \"" + out.name + "\" is empty or too long");

    for (int k = 0; ok && k < count; ++k) {
        StateDefinition& state = out.states[static_cast<size_t>(k)];
        if (!ValidName(state.name))
            ok = in.Invalid("state name \"" + state.name + "\" is empty or too long");
        else if (out.StateIndex(state.name) != k)
            ok = in.Invalid("state \"" + state.name + "\" is listed twice");
    }
    for (int k = 0; ok && k < count; ++k) {
        StateDefinition& state = out.states[static_cast<size_t>(k)];
        // Runs after the duplicate check, so each target name stands for exactly one state.
        for (const PendingWeight& w : pending[static_cast<size_t>(k)]) {
            const int to = out.StateIndex(w.to);
            const std::string where = "state \"" + state.name + "\" to \"" + w.to + "\": ";
            bool repeated = false;
            for (const StateDefinition::Weight& seen : state.weights) repeated = repeated || seen.to == to;
            if (to < 0)
                ok = in.Invalid(where + "no such state");
            else if (repeated)
                ok = in.Invalid(where + "weight given twice");
            else if (!(w.weight > 0.0f) || !std::isfinite(w.weight))
                ok = in.Invalid(where + "weight must be positive");
            if (!ok) break;
            state.weights.push_back({to, w.weight});
        }
    }
    if (ok) {
        out.initialState = out.StateIndex(initial);
        if (out.initialState < 0) ok = in.Invalid("initial state \"" + initial + "\" is not a state of the space");
    }
    if (!ok) error = "space \"" + out.name + "\", " + in.Error();
    return ok;
}

namespace {

// Ends the process at once, so no caller ever sees a catalogue that failed its checks.
[[noreturn]] void Abort(int entry, const std::string& message) {
    std::fprintf(stderr, "conversation space catalogue, entry %d: %s\n", entry, message.c_str());
    std::abort();
}

struct Catalogue {
    std::vector<SpaceDefinition> spaces;
    std::unordered_map<std::string_view, int> byName;  // views into spaces' names

    Catalogue() {
        if (kSpaceCatalogueEntryCount != kCatalogueSpaceCount)
            Abort(kSpaceCatalogueEntryCount,
                  "the catalogue must hold " + std::to_string(kCatalogueSpaceCount) + " spaces");
        // Sized once, before any views are taken: moving the definitions later could leave views
        // of their names dangling.
        spaces.resize(static_cast<size_t>(kSpaceCatalogueEntryCount));
        for (int i = 0; i < kSpaceCatalogueEntryCount; ++i) {
            SpaceDefinition& space = spaces[static_cast<size_t>(i)];
            std::string error;
            if (!ReadSpaceDefinition(kSpaceCatalogueEntries[i], space, error)) Abort(i, error);
            // With index equal to position, the value stored in byName can be used directly as a
            // subscript into spaces.
            if (space.index != i) Abort(i, "space \"" + space.name + "\" is numbered " + std::to_string(space.index));
        }
        // One estimator, one name: a mismatch means an index or a name was mistyped.
        std::unordered_map<int, std::string_view> estimatorNames;
        for (const SpaceDefinition& space : spaces) {
            if (!byName.emplace(space.name, space.index).second)
                Abort(space.index, "space \"" + space.name + "\" is listed twice");
            for (const StateDefinition& state : space.states) {
                // Unbound states share -1 and have no estimator name to compare.
                if (state.estimator < 0) continue;
                // When the number is already present, emplace changes nothing and seen points to
                // the earlier entry, so later names are compared with the first one met.
                const auto [seen, added] = estimatorNames.emplace(state.estimator, state.estimatorName);
                if (!added && seen->second != state.estimatorName)
                    Abort(space.index, "estimator " + std::to_string(state.estimator) + " is named both \"" +
                                           std::string(seen->second) + "\" and \"" + state.estimatorName + "\"");
            }
        }
    }
};

const Catalogue& TheCatalogue() {
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static const Catalogue catalogue;
    return catalogue;
}

}  // namespace

const std::vector<SpaceDefinition>& SpaceCatalogue() { return TheCatalogue().spaces; }

int SpaceIndexByName(std::string_view spaceName) {
    const auto& byName = TheCatalogue().byName;
    const auto found = byName.find(spaceName);
    return found == byName.end() ? -1 : found->second;
}
