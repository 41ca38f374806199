/*
 * Turns the six text files of a content folder into one Character: tables of rows that refer to
 * one another by number, with name lookups over them. The text is cut into numbered lines, a
 * Cursor reads a line from left to right, and the Compiler's readers add rows or note a problem
 * with its place and go on. The readers run in order of dependence, since later ones look up what
 * earlier ones stored. Problems gather until the end and leave together in one ContentError.
 * Around this stand the lookups, the reading and writing of folders and the built-in content.
 */
#include "content/Character.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "core/ContentError.h"

namespace kova {

namespace content {
namespace {

// Compiler::Find matches a source's name against these exactly, and FileNames hands out the same
// six, so a name changed here changes both the file that is opened and the name the messages give.
const char* const kVocabularyFile = "vocabulary.txt";
const char* const kEstimatorFile = "estimators.txt";
const char* const kSpaceFile = "spaces.txt";
const char* const kPhraseFile = "phrases.txt";
const char* const kNodeFile = "nodes.txt";
const char* const kGeneratorFile = "generators.txt";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Plain ASCII comparisons, so the result does not hang on the locale. A byte of a non-ASCII letter
// is no name character and ends a name in Cursor::Name, CheckGroups and ScanRule.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '_';
}

std::string Quote(std::string_view name) { return "`" + std::string(name) + "`"; }

// The lines of one file, each with its number; blank lines and comment lines
// ("#" first) are left out.
struct Line {
    // A view into the source's text, not a copy: the SourceFile must stay where it is, unchanged,
    // while its lines are read.
    std::string_view text;
    int number;
};

// Cuts the text at line feeds by shortening the view from the front. A last line without a line
// feed is still returned, and a line feed at the very end adds no empty line after it.
std::vector<Line> ContentLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        // Counted before a line can be skipped, so blank and comment lines keep their numbers and
        // a message names the line an editor shows.
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Files are read in binary mode, so a line ended by carriage return and line feed still
        // carries the first of the two here. Left in, it would count as text and AtEnd would fail
        // on it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first == line.size() || line[first] == '#') continue;
        // The leading blanks stay in the stored line; only the test above looked past them.
        // Columns are counted from the line's true start because of this.
        lines.push_back({line, number});
    }
    return lines;
}

// Collects every problem of one compilation.
class Problems {
public:
    void Add(const Place& at, const std::string& message) { messages.push_back(Located(at, message)); }
    bool Any() const { return !messages.empty(); }
    // Moves the messages out, so it is called once, and after Any has said that there are some.
    [[noreturn]] void Throw() { throw ContentError(std::move(messages)); }

private:
    std::vector<std::string> messages;
};

// A cursor over one line, reporting at the column it has reached.
class Cursor {
public:
    // Keeps a reference to the file's name but a copy of the line, so the name must outlive the
    // cursor. The readers pass the name of a source held in `out`, which stays in place during the
    // run.
    Cursor(const std::string& file, const Line& line) : file(file), line(line) {}

    // Positions are offsets from 0 inside the class and columns from 1 in a Place. They count
    // bytes, so a character of three bytes moves the column by three.
    Place Here() const { return Place{file, line.number, static_cast<int>(pos) + 1}; }
    Place At(size_t column) const { return Place{file, line.number, static_cast<int>(column) + 1}; }
    size_t Pos() const { return pos; }
    std::string_view Rest() const { return line.text.substr(pos); }
    // Steps over trailing blanks first, which is why it is not const: a line that ends in spaces
    // counts as finished.
    bool AtEnd() {
        SkipBlanks();
        return pos >= line.text.size();
    }
    void SkipBlanks() {
        while (pos < line.text.size() && IsBlank(line.text[pos])) ++pos;
    }
    // Skips blanks, then takes the word if it stands here. On a miss the cursor has moved past
    // blanks at most, so several words can be tried in turn. A word given with a space at its end,
    // such as `node `, keeps `nodes` from matching, and also asks for a space rather than a tab.
    bool Accept(std::string_view word) {
        SkipBlanks();
        if (line.text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }
    bool Peek(char c) {
        SkipBlanks();
        return pos < line.text.size() && line.text[pos] == c;
    }
    // A word up to the next blank.
    std::string_view Word() {
        SkipBlanks();
        const size_t start = pos;
        while (pos < line.text.size() && !IsBlank(line.text[pos])) ++pos;
        return line.text.substr(start, pos - start);
    }
    std::string_view Name() {
        SkipBlanks();
        const size_t start = pos;
        while (pos < line.text.size() && IsNameChar(line.text[pos])) ++pos;
        return line.text.substr(start, pos - start);
    }
    // "text": false when there is no quote here or it is not closed.
    bool Quoted(std::string& out) {
        // The next quote character closes the text: there is no escape, so a quoted text cannot
        // hold a quote. An empty pair of quotes succeeds with an empty string, and callers that
        // mind must test for it.
        SkipBlanks();
        if (pos >= line.text.size() || line.text[pos] != '"') return false;
        const size_t close = line.text.find('"', pos + 1);
        if (close == std::string_view::npos) return false;
        out.assign(line.text.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        return true;
    }
    // Digits, optionally a point and more digits (a point after a whole
    // number ends the sentence).
    bool Weight(float& out) {
        SkipBlanks();
        size_t end = pos;
        while (end < line.text.size() && IsDigit(line.text[end])) ++end;
        if (end == pos) return false;
        // The point is taken only when a digit follows. `0.5.` gives 0.5 and leaves the last
        // point, and `2.` gives 2 and leaves the point, so a state line can end right after its
        // last weight.
        if (end + 1 < line.text.size() && line.text[end] == '.' && IsDigit(line.text[end + 1])) {
            ++end;
            while (end < line.text.size() && IsDigit(line.text[end])) ++end;
        }
        const char* first = line.text.data() + pos;
        const auto [stop, ec] = std::from_chars(first, line.text.data() + end, out);
        // A number too large or too small for a float fails here, with the cursor still in front
        // of it.
        if (ec != std::errc() || stop != line.text.data() + end) return false;
        pos = end;
        return true;
    }
    bool Int(int& out) {
        SkipBlanks();
        const char* first = line.text.data() + pos;
        const char* last = line.text.data() + line.text.size();
        // Asking for a digit first refuses a minus sign, which from_chars would accept. A number
        // that does not fit an int fails below and leaves the cursor in front of it.
        if (first == last || !IsDigit(*first)) return false;
        const auto [end, ec] = std::from_chars(first, last, out);
        if (ec != std::errc()) return false;
        pos += static_cast<size_t>(end - first);
        return true;
    }

private:
    const std::string& file;
    Line line;
    size_t pos = 0;
};

// Collects one string per row, chosen by `key`, in row order, to serve as the candidates of a
// Hint.
template <class Rows, class Key>
std::vector<std::string> Names(const Rows& rows, Key key) {
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const auto& row : rows) names.push_back(key(row));
    return names;
}

// Gives the tail of a message, or nothing when no candidate is close enough. The prefix takes no
// part in the comparison and is only put before the shown name, as with the `@` of word groups.
std::string Hint(std::string_view name, const std::vector<std::string>& candidates, const char* prefix = "") {
    const std::string closest = Closest(name, candidates);
    return closest.empty() ? std::string() : "; did you mean " + Quote(prefix + closest) + "?";
}

// Holds the Character being built and the problems found so far. A reader that meets a bad line
// reports it and goes on, so the tables may hold rows with unresolved numbers during the run; Run
// throws before such a Character can leave.
class Compiler {
public:
    // The sources move into the result itself, so the Character keeps the text it was compiled
    // from, which WriteFolder later writes out. The lines read during Run are views into these
    // strings.
    explicit Compiler(std::vector<SourceFile> files) { out.sources = std::move(files); }

    // Formulas name word groups; nodes, spaces and generators name estimators; phrases name
    // states; generators name states and phrases too. The order of the calls follows from that: a
    // reader moved ahead of what it looks up would report good names as unknown.
    Character Run() {
        const SourceFile* vocabulary = Find(kVocabularyFile);
        const SourceFile* nodes = Find(kNodeFile);
        const SourceFile* estimators = Find(kEstimatorFile);
        const SourceFile* spaces = Find(kSpaceFile);
        const SourceFile* phrases = Find(kPhraseFile);
        const SourceFile* generators = Find(kGeneratorFile);
        if (vocabulary) ReadVocabulary(*vocabulary);
        // Makes the word groups findable for CheckGroups. The second call, after the estimators
        // are read, does the same for EstimatorIndex, which the readers of nodes, spaces and
        // generators use.
        out.Index();
        if (estimators) ReadEstimators(*estimators);
        out.Index();
        if (nodes) ReadNodes(*nodes);
        if (spaces) ReadSpaces(*spaces);
        if (phrases) ReadPhrases(*phrases);
        if (generators) ReadGenerators(*generators);
        // Checked once at the end, so a writer sees the problems of all files in one go.
        if (problems.Any()) problems.Throw();
        // A member is not moved by a plain return, hence the explicit move. It empties the
        // compiler, so Run is good for one call.
        return std::move(out);
    }

private:
    const SourceFile* Find(const char* name) {
        for (const SourceFile& f : out.sources)
            if (f.name == name) return &f;
        problems.Add(Place{name, 0, 0}, "the file is missing");
        return nullptr;
    }

    // Reads one item per line. An item's position in the list matters: Index gives it out as the
    // number of a word group, counting items of the other kinds too, so moving or inserting a line
    // can change the groups' numbers.
    void ReadVocabulary(const SourceFile& file) {
        std::map<std::string, Place> groups;
        for (const Line& line : ContentLines(file.text)) {
            Cursor in(file.name, line);
            VocabularyItem item{VocabularyItem::Kind::Form, {}, {}, in.Here()};
            in.SkipBlanks();
            item.at = in.Here();
            if (in.Peek('@')) {
                in.Accept("@");
                const Place at = in.Here();
                item.kind = VocabularyItem::Kind::Group;
                item.name = std::string(in.Name());
                if (item.name.empty()) {
                    problems.Add(at, "expected a word group's name after `@`");
                    continue;
                }
                if (!in.Accept("=")) {
                    problems.Add(in.Here(), "expected `=` and the group's words after " + Quote("@" + item.name));
                    continue;
                }
                while (!in.AtEnd()) item.words.emplace_back(in.Word());
                // An empty or duplicate group is reported yet still added, so formulas that use
                // its name do not bring up further problems.
                if (item.words.empty())
                    problems.Add(in.Here(), "the word group " + Quote("@" + item.name) + " has no words");
                const auto [first, added] = groups.emplace(item.name, at);
                if (!added)
                    problems.Add(at, "duplicate word group " + Quote("@" + item.name) + " (first at line " +
                                         std::to_string(first->second.line) + ")");
            } else if (in.Accept("code ")) {
                const bool role = in.Accept("role ");
                if (!role && !in.Accept("class ")) {
                    problems.Add(in.Here(), "expected `role` or `class` after `code`");
                    continue;
                }
                const Place at = in.Here();
                const std::string_view code = in.Word();
                // The size is in bytes, so a single character outside ASCII is refused too.
                if (code.size() != 1 || !in.AtEnd()) {
                    problems.Add(at, "a parser code is one character");
                    continue;
                }
                item.kind = role ? VocabularyItem::Kind::RoleCode : VocabularyItem::Kind::ClassCode;
                item.name = std::string(code);
            } else if (in.Accept("special ") || in.Accept("form ")) {
                // Which of the two words was accepted is read back from the five characters before
                // the cursor: `form ` after the one, `cial ` after `special `.
                item.kind = line.text.substr(in.Pos() - 5, 5) == "form " ? VocabularyItem::Kind::Form
                                                                         : VocabularyItem::Kind::Special;
                if (!in.Quoted(item.name) || !in.AtEnd()) {
                    problems.Add(in.Here(), "expected one quoted word");
                    continue;
                }
            } else {
                problems.Add(in.Here(), "expected `code`, `special`, `form` or `@group = words`");
                continue;
            }
            out.vocabulary.push_back(std::move(item));
        }
    }

    // Every @name of a formula must be a word group; quoted texts are skipped.
    void CheckGroups(std::string_view formula, const Cursor& in, size_t offset) {
        // Filled at the first unknown name, since the list is needed for the hint alone.
        std::vector<std::string> groupNames;
        for (size_t i = 0; i < formula.size(); ++i) {
            if (formula[i] == '"') {
                const size_t close = formula.find('"', i + 1);
                if (close == std::string_view::npos) return;  // the formula compiler reports it
                // Jumps to the closing quote, so an `@` inside quoted text is not taken for a
                // group.
                i = close;
                continue;
            }
            if (formula[i] != '@') continue;
            size_t end = i + 1;
            while (end < formula.size() && IsNameChar(formula[end])) ++end;
            const std::string_view name = formula.substr(i + 1, end - i - 1);
            if (out.GroupBit(name) < 0) {
                if (groupNames.empty())
                    for (const VocabularyItem& v : out.vocabulary)
                        if (v.kind == VocabularyItem::Kind::Group) groupNames.push_back(v.name);
                // `offset` is where the formula begins in its line, so the problem points at the
                // `@` itself. An `@` with no name after it comes here too, with an empty name.
                problems.Add(in.At(offset + i),
                             "no word group " + Quote("@" + std::string(name)) + Hint(name, groupNames, "@"));
            }
            i = end - 1;
        }
    }

    // A `reserve N` line leaves N numbers unused: true when the line is one,
    // with next moved on by N or its problem reported; what names the numbers.
    bool Reserved(Cursor& in, int& next, const char* what) {
        // Returns true for a faulty line as well, so the caller skips it instead of reporting it a
        // second time as a bad row; `next` stays unmoved then.
        if (!in.Accept("reserve ")) return false;
        int n = 0;
        if (!in.Int(n) || !in.AtEnd() || n < 1)
            problems.Add(in.Here(), std::string("expected the number of ") + what + " to leave after `reserve`");
        else
            next += n;
        return true;
    }

    // An estimator's number comes from its place among the lines plus the reserved places. Two
    // estimators, `reserve 3` and another estimator get the numbers 0, 1 and 5, so a number is not
    // a position in out.estimators.
    void ReadEstimators(const SourceFile& file) {
        std::map<std::string, int> lines;
        int next = 0;
        for (const Line& line : ContentLines(file.text)) {
            Cursor in(file.name, line);
            in.SkipBlanks();
            const Place start = in.Here();
            if (Reserved(in, next, "places")) continue;
            // The first ` = ` with its blanks divides the line, so a name may contain blanks and
            // further equals signs belong to the formula. A name is not limited to name characters
            // here.
            const size_t eq = line.text.find(" = ", in.Pos());
            if (eq == std::string_view::npos) {
                problems.Add(start, "expected `name = formula` or `reserve N`");
                continue;
            }
            EstimatorRow row{next++, std::string(line.text.substr(in.Pos(), eq - in.Pos())), {}, {}};
            size_t f = eq + 3;
            while (f < line.text.size() && IsBlank(line.text[f])) ++f;
            row.formula = std::string(line.text.substr(f));
            row.at = in.At(f);
            if (row.formula.empty()) problems.Add(row.at, "the estimator " + Quote(row.name) + " has no formula");
            const auto [first, added] = lines.emplace(row.name, line.number);
            if (!added)
                problems.Add(start, "duplicate estimator " + Quote(row.name) + " (first at line " +
                                        std::to_string(first->second) + ")");
            CheckGroups(row.formula, in, f);
            out.estimators.push_back(std::move(row));
        }
        // One past the highest number, reserved places included, and so possibly more than the
        // number of rows.
        out.estimatorCount = next;
    }

    // What each kind of node holds after its name and estimator.
    struct NodeKind {
        const char* word;
        NodeRow::Kind kind;
        const char* article;        // "a verb"
        size_t sets;                // word-form sets before the fields
        const char* setNames;       // for the message on a wrong count
        const char* fieldsWritten;  // as the header of nodes.txt writes them
        struct Field {
            const char* label;
            NodeRow::Kind takes;
            bool number;  // the valence, not a reference
        };
        // ReadNode asks for the fields in this order and stores the names of those that are not
        // numbers in the same order in NodeRow::refs.
        std::vector<Field> fields;
    };

    // The one description of the line formats: ReadNode parses by it and ReadNodes checks
    // references by it. An entity, for example, has one set of forms, then a pronoun and an
    // evaluation. A new kind needs its row here to be read at all.
    static const std::vector<NodeKind>& NodeKinds() {
        using K = NodeRow::Kind;
        static const std::vector<NodeKind> kinds{
            {"boolean", K::Boolean, "a boolean", 0, "", "", {}},
            {"marker", K::Marker, "a marker", 0, "", "", {}},
            {"preposition", K::Preposition, "a preposition", 1, "forms", "", {}},
            {"verb", K::Verb, "a verb", 5, "base / third person / past / participle / gerund", "", {}},
            {"pronoun",
             K::Pronoun,
             "a pronoun",
             3,
             "subject / object / possessive",
             "verb \"v\"",
             {{"verb", K::Verb, false}}},
            {"evaluation",
             K::Evaluation,
             "an evaluation",
             2,
             "adjectives / adverbs",
             "valence V",
             {{"valence", K::Evaluation, true}}},
            {"entity",
             K::Entity,
             "an entity",
             1,
             "names",
             "pronoun \"p\", evaluation \"e\"",
             {{"pronoun", K::Pronoun, false}, {"evaluation", K::Evaluation, false}}},
            {"event",
             K::Event,
             "an event",
             0,
             "",
             "action \"v\", agent \"a\", patient \"p\", evaluation \"e\"",
             {{"action", K::Verb, false},
              {"agent", K::Entity, false},
              {"patient", K::Entity, false},
              {"evaluation", K::Evaluation, false}}},
            {"attribute",
             K::Attribute,
             "an attribute",
             4,
             "verb phrases / noun phrases / adjectives / adverbs",
             "",
             {}},
            {"relation",
             K::Relation,
             "a relation",
             0,
             "",
             "subject \"s\", attribute \"a\", evaluation \"e\"",
             {{"subject", K::Entity, false}, {"attribute", K::Attribute, false}, {"evaluation", K::Evaluation, false}}},
        };
        return kinds;
    }

    // Returns a reference into the static table, which lives as long as the process. A kind
    // without a row falls back to the first one, so there is something to refer to.
    static const NodeKind& KindOf(NodeRow::Kind kind) {
        for (const NodeKind& k : NodeKinds())
            if (k.kind == kind) return k;
        return NodeKinds().front();
    }

    // "—" or quoted alternatives separated by ","; false after reporting.
    bool ReadFormSet(Cursor& in, std::vector<std::string>& set) {
        // The dash stands for a set left empty on purpose and keeps its place in the count: a verb
        // with no gerund still has five sets.
        if (in.Accept("\u2014")) return true;
        do {
            std::string form;
            in.SkipBlanks();
            if (!in.Quoted(form)) {
                problems.Add(in.Here(), "expected a quoted word form or `\u2014` for an empty set");
                return false;
            }
            set.push_back(std::move(form));
        } while (in.Accept(","));
        return true;
    }

    // A number from -1 to 1: an optional minus, digits, an optional fraction.
    static bool Valence(std::string_view text, size_t& length, float& out) {
        // For `-0.5, ...` the sign moves `end` to 1, the digits and the fraction move it to 4, and
        // the value is -0.5 with length 4. A lone minus fails for want of a digit, and 1.5 fails
        // on the range.
        size_t end = text.empty() || text[0] != '-' ? 0 : 1;
        const size_t digits = end;
        while (end < text.size() && IsDigit(text[end])) ++end;
        if (end == digits) return false;
        if (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) {
            ++end;
            while (end < text.size() && IsDigit(text[end])) ++end;
        }
        const auto [stop, ec] = std::from_chars(text.data(), text.data() + end, out);
        if (ec != std::errc() || stop != text.data() + end || out < -1.0f || out > 1.0f) return false;
        length = end;
        return true;
    }

    // One line of nodes.txt, or false after reporting what is wrong with it.
    bool ReadNode(Cursor& in, const std::vector<std::string>& estimatorNames, NodeRow& row,
                  std::vector<Place>& refsAt) {
        in.SkipBlanks();
        row.at = in.Here();
        const std::string_view word = in.Name();
        const NodeKind* kind = nullptr;
        for (const NodeKind& k : NodeKinds())
            if (word == k.word) kind = &k;
        if (!kind) {
            std::vector<std::string> words;
            for (const NodeKind& k : NodeKinds()) words.emplace_back(k.word);
            if (word.empty())
                problems.Add(row.at,
                             "expected a node kind (boolean, marker, preposition, verb, pronoun, evaluation, "
                             "entity, event, attribute or relation)");
            else
                problems.Add(row.at, "no node kind " + Quote(word) + Hint(word, words));
            return false;
        }
        row.kind = kind->kind;
        in.SkipBlanks();
        const Place nameAt = in.Here();
        if (!in.Quoted(row.name)) {
            problems.Add(nameAt, "expected the node's quoted name after " + Quote(kind->word));
            return false;
        }
        // An index that holds nothing shows as "": no node may look like that.
        if (row.name.empty()) {
            // References are looked up by name and the name is shown in messages, so the checks on
            // it stand before the rest of the row is read.
            problems.Add(nameAt, "a node's name is not empty");
            return false;
        }
        // The memory keeps names as C strings: one cut short at a NUL byte
        // would be another name, or none.
        if (row.name.find('\0') != std::string::npos) {
            problems.Add(nameAt, "a node's name holds no NUL byte");
            return false;
        }
        if (!in.Accept("(estimator ")) {
            problems.Add(in.Here(), "expected `(estimator name)` after the node's name");
            return false;
        }
        // The estimator's name runs to the `)` that ends the row or comes before its `:`.
        in.SkipBlanks();
        const Place estimatorAt = in.Here();
        const std::string_view rest = in.Rest();
        // An estimator's name may itself hold brackets, so the first `)` need not be the right
        // one. In `said (no)): "x"` the one at 8 is followed by another bracket and is passed
        // over; the one at 9 is followed by `:` and ends the name `said (no)`.
        size_t close = rest.find(')');
        for (; close != std::string_view::npos; close = rest.find(')', close + 1)) {
            size_t next = close + 1;
            while (next < rest.size() && IsBlank(rest[next])) ++next;
            if (next == rest.size() || rest[next] == ':') break;
        }
        if (close == std::string_view::npos || close == 0) {
            problems.Add(estimatorAt, "expected the estimator's name and `)`");
            return false;
        }
        // Blanks before the bracket are not part of the name. This cannot empty it: the text
        // starts at a character that is not blank, and a bracket at 0 was refused above.
        size_t end = close;
        while (end > 0 && IsBlank(rest[end - 1])) --end;
        row.estimatorName = std::string(rest.substr(0, end));
        row.estimator = out.EstimatorIndex(row.estimatorName);
        // Reported without giving up the row: the rest of the line is still checked, and the node
        // is still there for others to refer to.
        if (row.estimator < 0)
            problems.Add(estimatorAt,
                         "no estimator " + Quote(row.estimatorName) + Hint(row.estimatorName, estimatorNames));
        // Moves the cursor past the bracket. The text is the cursor's own, so it is sure to match.
        in.Accept(rest.substr(0, close + 1));
        // Such kinds, a boolean or a marker, end at the bracket and take no colon.
        if (kind->sets == 0 && kind->fields.empty()) {
            if (!in.AtEnd()) {
                problems.Add(in.Here(), std::string(kind->article) + " has nothing after its estimator");
                return false;
            }
            return true;
        }
        if (!in.Accept(":")) {
            problems.Add(in.Here(), "expected `:` and the node's word forms or fields");
            return false;
        }
        if (kind->sets > 0) {
            in.SkipBlanks();
            const Place formsAt = in.Here();
            do {
                // Added before it is read, so an empty set counts as well. ReadFormSet fills it in
                // place.
                row.forms.emplace_back();
                if (!ReadFormSet(in, row.forms.back())) return false;
            } while (in.Accept("/"));
            // Counted after the whole list is read, so the message can say how many sets were
            // found. A verb written with three sets is told that it has five, with their names,
            // and not three.
            if (row.forms.size() != kind->sets) {
                problems.Add(formsAt, std::string(kind->article) + " has " + std::to_string(kind->sets) +
                                          (kind->sets == 1 ? " set of word forms" : " sets of word forms") +
                                          (kind->sets == 1 ? "" : std::string(" (") + kind->setNames + ")") + ", not " +
                                          std::to_string(row.forms.size()));
                return false;
            }
            if (!kind->fields.empty() && !in.Accept(";")) {
                problems.Add(in.Here(), "expected `; " + std::string(kind->fieldsWritten) + "` after the word forms");
                return false;
            }
        }
        for (size_t k = 0; k < kind->fields.size(); ++k) {
            const NodeKind::Field& field = kind->fields[k];
            const std::string written = std::string(field.label) + (field.number ? " V" : " \"node\"");
            // A comma is asked for before the second and later fields. The order of the fields is
            // fixed, so a known label in the wrong place is reported as well.
            if ((k > 0 && !in.Accept(",")) || !in.Accept(std::string(field.label) + " ")) {
                problems.Add(in.Here(), "expected " + Quote((k > 0 ? ", " : "") + written) + " (" + kind->article +
                                            " has " + kind->fieldsWritten + ")");
                return false;
            }
            in.SkipBlanks();
            if (field.number) {
                size_t length = 0;
                if (!Valence(in.Rest(), length, row.valence)) {
                    problems.Add(in.Here(), "expected a valence from -1 to 1");
                    return false;
                }
                // Valence measured the number without moving the cursor; this steps over it. The
                // `continue` leaves refs alone, so refs counts the fields that name nodes and no
                // others.
                in.Accept(in.Rest().substr(0, length));
                continue;
            }
            // Goes in step with row.refs: entry k is the place of reference k, kept because the
            // names are checked after the cursor is gone.
            refsAt.push_back(in.Here());
            row.refs.emplace_back();
            if (!in.Quoted(row.refs.back())) {
                problems.Add(in.Here(), "expected the quoted name of a node after " + Quote(field.label));
                return false;
            }
        }
        if (!in.AtEnd()) {
            problems.Add(in.Here(), "unexpected text after the node's fields");
            return false;
        }
        return true;
    }

    // Two passes: the first stores the rows, the second checks what they refer to. A line that
    // could not be read leaves no row, so references to its name are reported too.
    void ReadNodes(const SourceFile& file) {
        std::vector<std::string> estimatorNames;
        for (const EstimatorRow& e : out.estimators) estimatorNames.push_back(e.name);
        std::map<std::string, size_t> byName;  // row
        std::vector<std::vector<Place>> refsAt;
        for (const Line& line : ContentLines(file.text)) {
            Cursor in(file.name, line);
            NodeRow row;
            std::vector<Place> at;
            if (!ReadNode(in, estimatorNames, row, at)) continue;
            // The size before the push is the row this node will take. A duplicate is dropped
            // before any push, which keeps byName, out.nodes and refsAt in step.
            const auto [first, added] = byName.emplace(row.name, out.nodes.size());
            if (!added) {
                problems.Add(row.at, "duplicate node " + Quote(row.name) + " (first at line " +
                                         std::to_string(out.nodes[first->second].at.line) + ")");
                continue;
            }
            out.nodes.push_back(std::move(row));
            refsAt.push_back(std::move(at));
        }
        // A reference may name a node of a later line.
        std::vector<std::string> nodeNames;
        for (const NodeRow& n : out.nodes) nodeNames.push_back(n.name);
        for (size_t r = 0; r < out.nodes.size(); ++r) {
            const NodeKind& kind = KindOf(out.nodes[r].kind);
            // Counts references, not fields: a valence has no entry in refs and must not advance
            // it. It moves on at the place lookup, before any `continue` can skip that.
            size_t k = 0;
            for (const NodeKind::Field& field : kind.fields) {
                if (field.number) continue;
                const std::string& name = out.nodes[r].refs[k];
                const Place& at = refsAt[r][k++];
                const auto it = byName.find(name);
                if (it == byName.end()) {
                    problems.Add(at, "no node " + Quote(name) + Hint(name, nodeNames));
                    continue;
                }
                const NodeKind& target = KindOf(out.nodes[it->second].kind);
                // A name that exists can still be of the wrong kind, such as a verb given as an
                // event's agent, which has to be an entity.
                if (target.kind != field.takes)
                    problems.Add(at, Quote(name) + " is " + target.article + "; " + Quote(field.label) + " names " +
                                         KindOf(field.takes).article);
            }
        }
    }

    // A `space` line opens a space and the `- ` lines below it add states to the last one opened.
    // Names inside a space are checked after the last line, since an edge or the initial state may
    // name a state written further down.
    void ReadSpaces(const SourceFile& file) {
        std::vector<std::string> estimatorNames;
        for (const EstimatorRow& e : out.estimators) estimatorNames.push_back(e.name);
        std::map<std::string, int> spaceLines;
        std::vector<Place> initialAt;
        for (const Line& line : ContentLines(file.text)) {
            Cursor in(file.name, line);
            in.SkipBlanks();
            const Place start = in.Here();
            if (in.Accept("space ")) {
                SpaceRow space;
                space.at = start;
                if (!in.Quoted(space.name)) {
                    problems.Add(in.Here(), "expected the space's quoted name");
                    continue;
                }
                if (!in.Accept("(initial state ")) {
                    problems.Add(in.Here(), "expected `(initial state \"name\"):`");
                    continue;
                }
                const Place init = in.Here();
                if (!in.Quoted(space.initial) || !in.Accept("):") || !in.AtEnd()) {
                    problems.Add(in.Here(), "expected `(initial state \"name\"):`");
                    continue;
                }
                const auto [first, added] = spaceLines.emplace(space.name, line.number);
                if (!added)
                    problems.Add(start, "duplicate space " + Quote(space.name) + " (first at line " +
                                            std::to_string(first->second) + ")");
                // A duplicate is added all the same, so that the state lines below it go to it and
                // not to the space before. initialAt grows with it and keeps one place per space.
                out.spaces.push_back(std::move(space));
                initialAt.push_back(init);
                continue;
            }
            if (!in.Accept("- ")) {
                problems.Add(start, "expected `space \"name\" (initial state \"s\"):` or a state line `- \"s\": ...`");
                continue;
            }
            if (out.spaces.empty()) {
                problems.Add(start, "a state line before the first space");
                continue;
            }
            ReadState(in, estimatorNames);
        }
        for (size_t k = 0; k < out.spaces.size(); ++k) CheckSpace(out.spaces[k], initialAt[k]);
    }

    // Reads `"name": evidence ...; to "state" weight, ... .` and adds the state to the last space.
    // A line that breaks off leaves no state behind; an unknown estimator or a weight of zero is
    // reported and the state kept.
    void ReadState(Cursor& in, const std::vector<std::string>& estimatorNames) {
        SpaceRow& space = out.spaces.back();
        StateRow state;
        state.at = in.Here();
        if (!in.Quoted(state.name) || !in.Accept(":")) {
            problems.Add(in.Here(), "expected the state's quoted name and `:`");
            return;
        }
        if (!in.Accept("evidence ")) {
            problems.Add(in.Here(), "expected `evidence \"estimator\"` or `evidence none (stays 0)`");
            return;
        }
        if (in.Peek('"')) {
            in.SkipBlanks();
            const Place at = in.Here();
            if (!in.Quoted(state.evidence)) {
                problems.Add(at, "the estimator's name is not closed");
                return;
            }
            state.estimator = out.EstimatorIndex(state.evidence);
            if (state.estimator < 0)
                problems.Add(at, "no estimator " + Quote(state.evidence) + Hint(state.evidence, estimatorNames));
        } else if (!in.Accept("none (stays 0)")) {
            problems.Add(in.Here(), "expected `evidence \"estimator\"` or `evidence none (stays 0)`");
            return;
        }
        if (!in.Accept(";") || !in.Accept("to ")) {
            problems.Add(in.Here(), "expected `; to` and the weights out of the state");
            return;
        }
        // For `"calm" 0.7, "angry" 0.3.` the comma leads round once more and the point ends the
        // loop. Weights are checked one at a time, not for their sum, and stored as written.
        for (;;) {
            StateRow::Edge edge;
            in.SkipBlanks();
            const Place at = in.Here();
            if (!in.Quoted(edge.to)) {
                problems.Add(at, "expected a quoted state name");
                return;
            }
            if (!in.Weight(edge.weight)) {
                problems.Add(in.Here(), "expected a weight after " + Quote(edge.to));
                return;
            }
            // Weight cannot read a minus sign but does read 0, which is refused here. Written as
            // the negation of `>`, the test would catch a value that is not a number as well.
            if (!(edge.weight > 0.0f) || !std::isfinite(edge.weight))
                problems.Add(at, "the weight to " + Quote(edge.to) + " must be positive");
            edge.at = at;
            state.edges.push_back(std::move(edge));
            if (in.Accept(",")) continue;
            if (!in.Accept(".") || !in.AtEnd()) problems.Add(in.Here(), "expected `,` or `.` after a weight");
            break;
        }
        space.states.push_back(std::move(state));
    }

    // Names are gathered first and edges checked second, so edges may point forwards, backwards or
    // to their own state. With no states at all, the initial state is not reported on top.
    void CheckSpace(const SpaceRow& space, const Place& initialAt) {
        std::vector<std::string> names;
        std::set<std::string> seen;
        for (const StateRow& s : space.states) {
            if (!seen.insert(s.name).second)
                problems.Add(s.at, "duplicate state " + Quote(s.name) + " in space " + Quote(space.name));
            names.push_back(s.name);
        }
        if (space.states.empty()) problems.Add(space.at, "the space " + Quote(space.name) + " has no states");
        if (!space.states.empty() && !seen.count(space.initial))
            problems.Add(initialAt, "the initial state " + Quote(space.initial) + " is not a state of " +
                                        Quote(space.name) + Hint(space.initial, names));
        for (const StateRow& s : space.states) {
            // One set for each state: two states may lead to the same target, but one state may
            // give a target a single weight.
            std::set<std::string> targets;
            for (const StateRow::Edge& e : s.edges) {
                if (!seen.count(e.to))
                    problems.Add(e.at,
                                 "no state " + Quote(e.to) + " in space " + Quote(space.name) + Hint(e.to, names));
                else if (!targets.insert(e.to).second)
                    problems.Add(e.at, "the weight to " + Quote(e.to) + " is given twice");
            }
        }
    }

    // Brackets must pair up outside quoted texts; every "rule name" is kept
    // for resolving once all rules are read.
    void ScanRule(const PhraseRow& row, const Cursor& in, size_t offset,
                  std::vector<std::pair<std::string, Place>>& uses) {
        // What opened, and where; cppcheck misses the uses through back().
        struct Open {
            char c;     // cppcheck-suppress unusedStructMember
            size_t at;  // cppcheck-suppress unusedStructMember
        };
        // A stack of the brackets still open: a closing one must match the top. The scan stops at
        // the first mismatch, since what follows would be measured against a wrong stack.
        std::vector<Open> open;
        const std::string& t = row.text;
        for (size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '"') {
                const size_t close = t.find('"', i + 1);
                if (close == std::string::npos) {
                    problems.Add(in.At(offset + i), "the quoted text is not closed");
                    return;
                }
                i = close;
            } else if (c == '(' || c == '[' || c == '{' || c == '<') {
                open.push_back({c, i});
            } else if (c == ')' || c == ']' || c == '}' || c == '>') {
                const char want = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : '<';
                // Inside `{a > b}` the top is a brace, so the `>` closes nothing and is passed
                // over. It counts as a bracket when a `<` is on top.
                if (c == '>' && (open.empty() || open.back().c != '<')) continue;  // a comparison in an action
                if (open.empty()) {
                    problems.Add(in.At(offset + i), Quote(std::string(1, c)) + " closes nothing");
                    return;
                }
                if (open.back().c != want) {
                    problems.Add(in.At(offset + i), Quote(std::string(1, c)) + " closes the " +
                                                        Quote(std::string(1, open.back().c)) + " at column " +
                                                        std::to_string(offset + open.back().at + 1));
                    return;
                }
                open.pop_back();
            } else if (t.compare(i, 5, "rule ") == 0 && (i == 0 || !IsNameChar(t[i - 1])) &&
                       (open.empty() || open.back().c != '{')) {
                size_t end = i + 5;
                while (end < t.size() && IsNameChar(t[end])) ++end;
                // For `[rule greet]` the word is found at 1, the name runs from 6 to 11, and
                // `greet` is kept with the column of `rule`. The tests above leave out `misrule `,
                // where a name character comes before, and text directly inside braces. An empty
                // name is kept too and reported by ReadPhrases.
                uses.emplace_back(t.substr(i + 5, end - i - 5), in.At(offset + i));
                i = end - 1;
            }
        }
        // Names the innermost bracket left open, the last on the stack.
        if (!open.empty())
            problems.Add(in.At(offset + open.back().at), Quote(std::string(1, open.back().c)) + " is never closed");
    }

    // <ForceState "space:state"> names a state of spaces.txt.
    void CheckForcedStates(const PhraseRow& row, const Cursor& in, size_t offset) {
        // Works on names that ReadSpaces has already stored, so it relies on Run reading
        // spaces.txt before phrases.txt.
        const std::string& t = row.text;
        for (size_t i = t.find("<ForceState"); i != std::string::npos; i = t.find("<ForceState", i + 1)) {
            // 11 is the length of `<ForceState`, so `at` comes to the first character after it
            // that is not blank.
            size_t at = i + 11;
            while (at < t.size() && IsBlank(t[at])) ++at;
            if (at < t.size() && IsDigit(t[at])) {
                problems.Add(in.At(offset + at), "a state is forced by name: `<ForceState \"space:state\">`");
                continue;
            }
            const size_t close = at < t.size() && t[at] == '"' ? t.find('"', at + 1) : std::string::npos;
            if (close == std::string::npos) continue;  // the phrase compiler says what is wrong
            const std::string label = t.substr(at + 1, close - at - 1);
            const size_t colon = label.find(':');
            const std::string space = label.substr(0, colon);
            const int s = out.SpaceIndex(space);
            if (s < 0) {
                problems.Add(in.At(offset + at + 1),
                             "no space " + Quote(space) +
                                 Hint(space, Names(out.spaces, [](const SpaceRow& r) { return r.name; })));
                continue;
            }
            const std::string state = colon == std::string::npos ? "" : label.substr(colon + 1);
            // In `<ForceState "mood:calm">` at the start of a rule the quote is at 12 and the
            // colon at 4 of the label, so the column falls on 12 + 2 + 4 = 18, the `c` of `calm`.
            // Without a colon, npos wraps the sum round to 13, the start of the label, and the
            // state is reported as an empty name.
            if (out.StateIndex(s, state) < 0)
                problems.Add(in.At(offset + at + 2 + colon),
                             "no state " + Quote(state) + " in space " + Quote(space) +
                                 Hint(state, Names(out.spaces[static_cast<size_t>(s)].states,
                                                   [](const StateRow& r) { return r.name; })));
        }
    }

    // Stores the rules first, then resolves the names they use, then looks for cycles. The later
    // steps need the full set, because a rule may use one that is written below it.
    void ReadPhrases(const SourceFile& file) {
        std::map<std::string, Place> defined;
        std::map<std::string, std::vector<std::pair<std::string, Place>>> uses;
        std::vector<std::string> order;  // names, as defined
        int next = 0;
        for (const Line& line : ContentLines(file.text)) {
            Cursor in(file.name, line);
            in.SkipBlanks();
            const Place start = in.Here();
            if (Reserved(in, next, "ids")) continue;
            // Ids follow the lines and the reserved numbers, as with estimators: after `reserve 3`
            // a rule's id is no longer its position in out.phrases, so Phrase has to search by id.
            PhraseRow row{next++, std::string(in.Name()), {}, {}};
            if (row.name.empty() || IsDigit(row.name[0]) || !in.Accept("= ")) {
                problems.Add(start, !row.name.empty() && IsDigit(row.name[0])
                                        ? "a phrase rule is named, not numbered: expected `name = rule`"
                                        : "expected `name = rule` or `reserve N`");
                continue;
            }
            in.SkipBlanks();
            row.at = in.Here();
            const size_t offset = in.Pos();
            row.text = std::string(in.Rest());
            const auto [first, added] = defined.emplace(row.name, start);
            if (!added) {
                problems.Add(start, "duplicate phrase rule " + Quote(row.name) + " (first at line " +
                                        std::to_string(first->second.line) + ")");
                continue;
            }
            // Problems are reported and cycles sought in this order, the file's own; walking the
            // map would give the order of the alphabet.
            order.push_back(row.name);
            ScanRule(row, in, offset, uses[row.name]);
            CheckForcedStates(row, in, offset);
            out.phrases.push_back(std::move(row));
        }
        out.phraseCount = next;
        for (const std::string& name : order)
            for (const auto& [used, at] : uses[name]) {
                if (defined.count(used)) continue;
                // A use such as `rule 12` is a sequence of name characters and gets this far. If
                // the whole text is a number and a rule has that id, the message tells the writer
                // its name; otherwise it is treated as any unknown name.
                int number = -1;
                const auto [end, ec] = std::from_chars(used.data(), used.data() + used.size(), number);
                const PhraseRow* byNumber =
                    ec == std::errc() && end == used.data() + used.size() ? out.Phrase(number) : nullptr;
                if (byNumber)
                    problems.Add(at, "rules are used by name: rule " + used + " is " + Quote(byNumber->name));
                else if (used.empty())
                    problems.Add(at, "expected a rule's name after `rule`");
                else
                    problems.Add(at, "no phrase rule " + Quote(used) + Hint(used, order));
            }
        // A rule may not reach itself through the rules it uses.
        std::map<std::string, int> mark;  // 1 on the path, 2 done
        std::vector<std::string> path;
        // Walks depth first through the rules in use. A rule is marked 1 while the walk is below
        // it and 2 when it is finished, so a rule used from many places is walked once. It is a
        // std::function because it calls itself.
        std::function<void(const std::string&)> visit = [&](const std::string& name) {
            mark[name] = 1;
            path.push_back(name);
            for (const auto& [used, at] : uses[name]) {
                if (!defined.count(used)) continue;
                // Meeting a rule marked 1 means the path has come back to it. If a uses b, b uses
                // c and c uses a, the message reads `a -> b -> c -> a`. It starts at the repeated
                // rule, so rules that merely led to the cycle are left out.
                if (mark[used] == 1) {
                    std::string cycle = "phrase rules form a cycle: ";
                    for (auto it = std::find(path.begin(), path.end(), used); it != path.end(); ++it)
                        cycle += *it + " -> ";
                    problems.Add(at, cycle + used);
                } else if (mark[used] == 0) {
                    visit(used);
                }
            }
            path.pop_back();
            mark[name] = 2;
        };
        for (const std::string& name : order)
            if (mark[name] == 0) visit(name);
    }

    // "node NAME KIND [in PARENT]: SUBJECT", then its generator rows
    // "SPACE:STATE PRE EMOTE UTTERANCE POST [gate ESTIMATOR]".
    void ReadGenerators(const SourceFile& file) {
        // Reads the tree and its generators together: a `node` line adds a tree row and becomes
        // current, and other lines are generators added to the current node. Children keep the
        // order of the lines, which GeneratorsInTreeOrder follows.
        std::map<std::string, int> nodes;  // name -> row in out.tree
        std::vector<std::string> nodeNames, spaceNames, phraseNames, estimatorNames;
        for (const SpaceRow& sp : out.spaces) spaceNames.push_back(sp.name);
        for (const PhraseRow& ph : out.phrases) phraseNames.push_back(ph.name);
        for (const EstimatorRow& e : out.estimators) estimatorNames.push_back(e.name);
        int current = -1;  // the node the rows below belong to
        // Rows are added to a node that is complete even when they are not,
        // so that one slip reports once and not at every row after it.
        const auto node = [&](Cursor& in, const Place& start) {
            TreeNodeRow row;
            row.at = start;
            in.SkipBlanks();
            const Place nameAt = in.Here();
            row.name = std::string(in.Name());
            if (row.name.empty()) {
                problems.Add(nameAt, "expected the node's name after `node`");
                return;
            }
            // The blanks are skipped first, so the place points at the word and not at the gap
            // before it.
            const Place kindAt = (in.SkipBlanks(), in.Here());
            const std::string_view kind = in.Name();
            if (kind == "first")
                row.kind = TreeNodeRow::Kind::First;
            else if (kind == "highest")
                row.kind = TreeNodeRow::Kind::Highest;
            else if (kind == "all")
                row.kind = TreeNodeRow::Kind::All;
            else {
                problems.Add(kindAt, "expected how the node chooses: `first`, `highest` or `all`" +
                                         Hint(kind, {"first", "highest", "all"}));
                return;
            }
            Place parentAt;
            if (in.Accept("in ")) {
                in.SkipBlanks();
                parentAt = in.Here();
                row.parent = std::string(in.Name());
            }
            if (!in.Accept(":")) {
                problems.Add(in.Here(), "expected `in PARENT` or `:` and the node's subject");
                return;
            }
            in.SkipBlanks();
            // The name and the text after the colon, or the name alone when nothing follows it.
            row.label = row.name + (in.Rest().empty() ? "" : " " + std::string(in.Rest()));
            const auto [first, added] = nodes.emplace(row.name, static_cast<int>(out.tree.size()));
            if (!added) {
                problems.Add(nameAt, "duplicate node " + Quote(row.name) + " (first at line " +
                                         std::to_string(out.tree[static_cast<size_t>(first->second)].at.line) + ")");
                return;
            }
            // The row this node takes when it is pushed below. It is 0 for the first node of the
            // file, which makes row 0 the root, where GeneratorsInTreeOrder starts.
            const int self = static_cast<int>(out.tree.size());
            if (row.parent.empty()) {
                if (self != 0) problems.Add(nameAt, "a second root: node " + Quote(row.name) + " needs `in PARENT`");
            } else if (const auto parent = nodes.find(row.parent); parent != nodes.end()) {
                out.tree[static_cast<size_t>(parent->second)].children.push_back({false, self});
            } else {
                problems.Add(parentAt,
                             "no node " + Quote(row.parent) + " written before" + Hint(row.parent, nodeNames));
            }
            if (self == 0 && !row.parent.empty())
                problems.Add(nameAt, "the first node is the root: it has no `in PARENT`");
            nodeNames.push_back(row.name);
            out.tree.push_back(std::move(row));
            current = self;
        };
        const auto generator = [&](Cursor& in, const Place& start) {
            GeneratorRow row;
            row.at = start;
            // Space and state are read as one word and split at the first colon, so a generator
            // cannot name a space or state that has a blank in it.
            const std::string_view label = in.Word();
            const size_t colon = label.find(':');
            if (colon == std::string_view::npos) {
                problems.Add(start, "expected `node ...` or a generator `space:state pre emote utterance post`");
                return;
            }
            row.label = std::string(label);
            const std::string space(label.substr(0, colon)), state(label.substr(colon + 1));
            row.space = out.SpaceIndex(space);
            if (row.space < 0) {
                problems.Add(start, "no space " + Quote(space) + Hint(space, spaceNames));
            } else {
                row.state = out.StateIndex(row.space, state);
                if (row.state < 0) {
                    std::vector<std::string> states;
                    for (const StateRow& st : out.spaces[static_cast<size_t>(row.space)].states)
                        states.push_back(st.name);
                    // The label starts at `start`, whose column counts from 1. With `mood:calm` at
                    // column 1 the colon is at 4, the offset is 0 + 4 + 1 = 5, and the message
                    // shows column 6, the `c`.
                    problems.Add(in.At(start.column - 1 + colon + 1),
                                 "no state " + Quote(state) + " in space " + Quote(space) + Hint(state, states));
                }
            }
            for (int k = 0; k < 4; ++k) {
                in.SkipBlanks();
                const Place at = in.Here();
                const std::string_view name = in.Word();
                // `gate` here means that fewer than four rules were written. Without the test it
                // would be looked up as a phrase rule and the real mistake would be hidden.
                if (name.empty() || name == "gate") {
                    problems.Add(at, "expected four phrase rules (pre, emote, utterance, post), `-` for none");
                    return;
                }
                // The name stays empty and the id keeps the row's default. An unknown name is
                // reported below but does not end the line, so the other columns are checked too.
                if (name == "-") continue;
                row.rules[k] = std::string(name);
                const PhraseRow* phrase = out.Phrase(name);
                if (!phrase)
                    problems.Add(at, "no phrase rule " + Quote(name) + Hint(name, phraseNames));
                else
                    row.ruleIds[k] = phrase->id;
            }
            Place gateAt = start;  // "true" unless written
            if (in.Accept("gate ")) {
                in.SkipBlanks();
                gateAt = in.Here();
                row.gate = std::string(in.Word());
            }
            if (!in.AtEnd()) {
                problems.Add(in.Here(), "unexpected text after the generator; a gate is `gate ESTIMATOR`");
                return;
            }
            // A gate that was not written is looked up as well, under the row's default name, so
            // that estimator has to exist too. A problem with it points to the start of the line.
            row.gateEstimator = out.EstimatorIndex(row.gate);
            if (row.gate.empty())
                problems.Add(gateAt, "expected an estimator's name after `gate`");
            else if (row.gateEstimator < 0)
                problems.Add(gateAt, "no estimator " + Quote(row.gate) + Hint(row.gate, estimatorNames));
            // Tested last, so the line's own mistakes are reported even when there is no node to
            // add it to.
            if (current < 0) {
                problems.Add(start, "a generator before the first node");
                return;
            }
            // The flag tells what the number refers to: true for a row of out.generators, false
            // for a row of out.tree. The number is the size before the push below.
            out.tree[static_cast<size_t>(current)].children.push_back({true, static_cast<int>(out.generators.size())});
            out.generators.push_back(std::move(row));
        };
        for (const Line& line : ContentLines(file.text)) {
            Cursor in(file.name, line);
            in.SkipBlanks();
            const Place start = in.Here();
            if (in.Accept("node "))
                node(in, start);
            else
                generator(in, start);
        }
        if (out.tree.empty()) problems.Add(Place{file.name, 0, 0}, "the file holds no node of the generator tree");
        // Needs the finished tree: a node's children may come as generator rows right below it or
        // as nodes much later in the file.
        for (const TreeNodeRow& n : out.tree)
            if (n.children.empty()) problems.Add(n.at, "the node " + Quote(n.name) + " has no children");
    }

    Character out;
    Problems problems;
};

}  // namespace

// Gives `nodes.txt:12:5: message`, or `nodes.txt: message` when the problem concerns the file as a
// whole. The file name has to come first, because CompileFolder puts the folder in front of the
// finished text.
std::string Located(const Place& at, const std::string& message) {
    if (at.line <= 0) return at.file + ": " + message;
    return at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + message;
}

// Frees one estimator number in front of the given row. `row` is a position in the list, not a
// number: with numbers 0, 1, 2 and 5, calling it with 1 gives 0, 2, 3 and 6 and leaves 1 free.
// With `row` at the end of the list just the count grows.
void Character::MakeRoomBefore(size_t row) {
    for (size_t k = row; k < estimators.size(); ++k) ++estimators[k].index;
    ++estimatorCount;
    // Has to come before the loops below: they look numbers up by name and would otherwise get the
    // old ones. Spaces, nodes and generators keep copies of the numbers, so all three are
    // refreshed.
    Index();
    for (SpaceRow& space : spaces)
        for (StateRow& state : space.states)
            if (!state.evidence.empty()) state.estimator = EstimatorIndex(state.evidence);
    for (NodeRow& node : nodes) node.estimator = EstimatorIndex(node.estimatorName);
    for (GeneratorRow& g : generators) g.gateEstimator = EstimatorIndex(g.gate);
}

// Walks depth first from row 0 and returns the generators in the order the tree reaches them,
// which can differ from file order once nodes are nested. The pointers lead into `generators` and
// hold until that list changes. An empty tree gives an empty list.
std::vector<const GeneratorRow*> Character::GeneratorsInTreeOrder() const {
    std::vector<const GeneratorRow*> order;
    // A lambda has no name for itself in its own body, so it is handed in as `self` to recurse.
    const auto walk = [&](auto& self, size_t node) -> void {
        for (const TreeNodeRow::Child& c : tree[node].children) {
            if (c.generator)
                order.push_back(&generators[static_cast<size_t>(c.row)]);
            else
                self(self, static_cast<size_t>(c.row));
        }
    };
    if (!tree.empty()) walk(walk, 0);
    return order;
}

// Rebuilds the three lookups from the rows, and has to run again after vocabulary or estimators
// change. The maps store positions and numbers rather than pointers, so they still fit after the
// Character is moved or copied. With duplicate names the first entry stays.
void Character::Index() {
    groups.clear();
    estimatorsByName.clear();
    estimatorsByIndex.clear();
    for (size_t bit = 0; bit < vocabulary.size(); ++bit)
        if (vocabulary[bit].kind == VocabularyItem::Kind::Group)
            groups.emplace(vocabulary[bit].name, static_cast<int>(bit));
    for (size_t k = 0; k < estimators.size(); ++k) {
        estimatorsByName.emplace(estimators[k].name, estimators[k].index);
        estimatorsByIndex.emplace(estimators[k].index, k);
    }
}

// Answers with the group's position in the whole vocabulary, or -1 for an unknown name. It sees
// what the last Index saw.
int Character::GroupBit(std::string_view name) const {
    const auto it = groups.find(std::string(name));
    return it == groups.end() ? -1 : it->second;
}

int Character::EstimatorIndex(std::string_view name) const {
    const auto it = estimatorsByName.find(std::string(name));
    return it == estimatorsByName.end() ? -1 : it->second;
}

// Takes an estimator's number and not its position. A reserved number has no row and gives null.
const EstimatorRow* Character::EstimatorAt(int index) const {
    const auto it = estimatorsByIndex.find(index);
    return it == estimatorsByIndex.end() ? nullptr : &estimators[it->second];
}

// The position in `spaces` is the space's number. It searches the list directly, so it works while
// spaces are still being read, without Index.
int Character::SpaceIndex(std::string_view name) const {
    for (size_t k = 0; k < spaces.size(); ++k)
        if (spaces[k].name == name) return static_cast<int>(k);
    return -1;
}

int Character::StateIndex(int space, std::string_view state) const {
    // Lets a caller pass on the -1 of a failed SpaceIndex: the answer is again -1.
    if (space < 0 || space >= static_cast<int>(spaces.size())) return -1;
    const std::vector<StateRow>& states = spaces[static_cast<size_t>(space)].states;
    for (size_t k = 0; k < states.size(); ++k)
        if (states[k].name == state) return static_cast<int>(k);
    return -1;
}

// Compares ids because reserved ones leave gaps. The pointer returned leads into `phrases` and
// holds until that list changes.
const PhraseRow* Character::Phrase(int id) const {
    for (const PhraseRow& row : phrases)
        if (row.id == id) return &row;
    return nullptr;
}

const PhraseRow* Character::Phrase(std::string_view name) const {
    for (const PhraseRow& row : phrases)
        if (row.name == name) return &row;
    return nullptr;
}

// The files CompileFolder opens, in this order. Compile finds its sources by name, so the order
// affects just the order of the messages about files that cannot be read.
const std::vector<std::string>& FileNames() {
    static const std::vector<std::string> names{kVocabularyFile, kNodeFile,   kEstimatorFile,
                                                kSpaceFile,      kPhraseFile, kGeneratorFile};
    return names;
}

// Takes the sources over and either returns a Character with its names resolved or throws one
// ContentError that holds the problems found.
Character Compile(std::vector<SourceFile> sources) {
    Character c = Compiler(std::move(sources)).Run();
    c.Index();
    return c;
}

// Reads the six files and compiles them. If some cannot be opened, they are listed together and
// nothing is compiled, since the missing names would bring up a flood of further problems.
Character CompileFolder(const std::string& folder) {
    std::vector<SourceFile> sources;
    std::vector<std::string> missing;
    for (const std::string& name : FileNames()) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            missing.push_back(path.string() + ": cannot read the file");
            continue;
        }
        std::ostringstream text;
        // An empty file sets the string stream's fail flag, as nothing was inserted, but
        // text.str() is then simply empty and the file counts as present.
        text << in.rdbuf();
        sources.push_back({name, text.str()});
    }
    if (!missing.empty()) throw ContentError(std::move(missing));
    try {
        return Compile(std::move(sources));
    } catch (const ContentError& e) {
        // Name the files as the writer would open them.
        std::vector<std::string> messages;
        // The messages begin with the bare file name, so joining them as a path turns
        // `nodes.txt:3:1: ...` in the folder `content/orvel` into `content/orvel/nodes.txt:3:1:
        // ...`.
        for (const std::string& m : e.messages()) messages.push_back((std::filesystem::path(folder) / m).string());
        throw ContentError(std::move(messages));
    }
}

// Writes the source text the Character was compiled from, not its rows: a change made to the
// tables, as by MakeRoomBefore, does not show up in the files.
void WriteFolder(const Character& character, const std::string& folder) { WriteFiles(character.sources, folder); }

// Replaces files of the same names and leaves others in the folder alone. It throws at the first
// file that fails, with the ones before it already written.
void WriteFiles(const std::vector<SourceFile>& files, const std::string& folder) {
    for (const SourceFile& f : files) {
        const std::filesystem::path path = std::filesystem::path(folder) / f.name;
        std::error_code ec;
        // The error code is ignored here because a folder that could not be made lets the open
        // below fail, and that is reported.
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << f.text;
        // Closed before the test, since a full disk may not show until the buffered text is
        // flushed.
        out.close();
        if (!out) throw ContentError(path.string() + ": cannot write the file");
    }
}

std::vector<SourceFile> EmbeddedSources();  // generated from the content folder
std::vector<SourceFile> EmbeddedStories();

// The list is built at the first call and kept until the process ends, so the reference may be
// held on to.
const std::vector<SourceFile>& BuiltInStories() {
    static const std::vector<SourceFile> stories = EmbeddedStories();
    return stories;
}

const Character& BuiltIn() {
    // Compiled once per process, on first use, and shared read-only by every engine.
    static const Character character = Compile(EmbeddedSources());
    return character;
}

std::string Closest(std::string_view name, const std::vector<std::string>& candidates) {
    // Edit distance; a hint only when at most a third of the name differs.
    const auto distance = [](std::string_view a, std::string_view b) {
        // One row of the edit distance table is enough. Before step i, row[j] is the distance from
        // the first i - 1 characters of `a` to the first j of `b`; `diagonal` keeps the old value
        // to the left that has just been overwritten. `evet` and `event` are 1 apart, and two
        // swapped letters cost 2.
        std::vector<size_t> row(b.size() + 1);
        for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
        for (size_t i = 1; i <= a.size(); ++i) {
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= b.size(); ++j) {
                const size_t up = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                diagonal = up;
            }
        }
        return row[b.size()];
    };
    std::string best;
    // The starting bound grows with the name, and the comparison below is strict. Six letters give
    // 6 / 3 + 2 = 4, so up to 3 edits still make a hint. When nothing is closer the result stays
    // empty, which Hint takes to mean no suggestion.
    size_t bestDistance = name.size() / 3 + 2;
    for (const std::string& c : candidates) {
        const size_t d = distance(name, c);
        // Strict, so of several candidates equally close the first in the list wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

}  // namespace content

}  // namespace kova
