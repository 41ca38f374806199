/*
 * Writes traces as lines of JSON, reads them back and compares two of them. The first non-blank
 * line holds the catalogue, whose names and sizes give meaning to the tick lines after it.
 * ReadTrace checks each tick against the catalogue, and Compare relies on that when it indexes
 * without bounds checks. Compare matches entries by label rather than by position alone, so traces
 * with different catalogues can still be compared, and ByFeature condenses its rows. TraceWriter
 * keeps the first write error until Finish is called.
 */
#include "TraceFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

namespace kova::trace {
namespace {

// Numbers as floats, the engine's own type, and fields in written order: the writer prints the shortest
// text that reads back as the same float, and the reader reads it directly.
using json =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

constexpr char kHexDigits[] = "0123456789abcdef";

// JSON text has to be valid UTF-8, and dump throws on other bytes by default. A text that is not
// valid therefore goes out as an object of hex digits: the bytes ff 41 become {"hex":"ff41"}.
// Reader::HexText is the way back.
json TextValue(const std::string& text) {
    if (IsValidUtf8(text)) return text;
    std::string hex;
    hex.reserve(text.size() * 2);
    for (const unsigned char c : text) {
        hex += kHexDigits[c >> 4];
        hex += kHexDigits[c & 15];
    }
    return json{{"hex", hex}};
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Version 0 wrote every byte above 0x7e as the code point of the same number;
// turn those code points back into bytes.
std::string BytesOfCodePoints(const std::string& utf8) {
    // The bytes c3 a9 hold the code point (3 << 6) | 0x29 = 0xe9, so the single byte e9 comes out.
    std::string bytes;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            ++i;
        } else if ((c & 0xe0) == 0xc0 && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((c & 0x1f) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3f));
            i += 2;
        } else {
            bytes += static_cast<char>(c);  // not something version 0 wrote: keep as is
            ++i;
        }
    }
    return bytes;
}

// Turns JSON values into checked texts and numbers and fails with the trace's name and line. The
// version decides how texts are decoded, so SetVersion has to run before the first text is read.
class Reader {
public:
    Reader(const std::string& name, int version) : name_(name), version_(version) {}

    // Callers count on this not returning: Field dereferences its iterator right after the check.
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw TraceError(name_ + ":" + std::to_string(line) + ": " + what);
    }

    // From version 1 on a text may also be a hex object. In version 0 an object is an error, and
    // strings go through BytesOfCodePoints.
    std::string Text(const json& value, int line, const char* field) const {
        if (version_ >= 1 && value.is_object()) return HexText(value, line, field);
        if (!value.is_string()) Fail(line, std::string("\"") + field + "\" is not a text");
        const std::string& text = value.get_ref<const std::string&>();
        return version_ == 0 ? BytesOfCodePoints(text) : text;
    }

    // The reference points into object, which must outlive it; ReadTrace keeps the parsed line in
    // value for the whole loop pass.
    const json& Field(const json& object, const char* field, int line) const {
        const auto it = object.find(field);
        if (it == object.end()) Fail(line, std::string("no \"") + field + "\"");
        return *it;
    }

    std::vector<std::string> Texts(const json& array, int line, const char* field) const {
        if (!array.is_array()) Fail(line, std::string("\"") + field + "\" is not a list");
        std::vector<std::string> texts;
        for (const json& item : array) texts.push_back(Text(item, line, field));
        return texts;
    }

    std::vector<float> Numbers(const json& array, int line, const char* field) const {
        if (!array.is_array()) Fail(line, std::string("\"") + field + "\" is not a list");
        std::vector<float> numbers;
        numbers.reserve(array.size());
        for (const json& item : array) {
            if (!item.is_number()) Fail(line, std::string("\"") + field + "\" holds something not a number");
            numbers.push_back(item.get<float>());
        }
        return numbers;
    }

    void SetVersion(int version) { version_ = version; }

private:
    std::string HexText(const json& value, int line, const char* field) const {
        // Exactly one member, named hex, with an even number of digits, since two make a byte. The
        // even length is what keeps digits[i + 1] in range below.
        const auto hex = value.find("hex");
        if (value.size() != 1 || hex == value.end() || !hex->is_string() ||
            hex->get_ref<const std::string&>().size() % 2)
            Fail(line, std::string("\"") + field + "\" is neither a text nor {\"hex\":\"...\"}");
        const std::string& digits = hex->get_ref<const std::string&>();
        std::string bytes;
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
            if (high < 0 || low < 0) Fail(line, std::string("\"") + field + "\" holds a bad hex digit");
            bytes += static_cast<char>(high * 16 + low);
        }
        return bytes;
    }

private:
    std::string name_;
    int version_;
};

json ParseLine(const std::string& text, const Reader& reader, int line) {
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) reader.Fail(line, "not a JSON object");
    if (!value.is_object()) reader.Fail(line, "not a JSON object");
    return value;
}

}  // namespace

// Blank lines are skipped but counted, so the numbers in messages match the file. The first other
// line must hold the catalogue, and a stream without one is an error; a catalogue with no ticks
// after it is accepted.
Trace ReadTrace(std::istream& in, const std::string& name) {
    Trace trace;
    trace.version = 0;  // a trace without a version field is of the first format
    Reader reader(name, 0);
    std::string text;
    int line = 0;
    bool haveCatalogue = false;
    while (std::getline(in, text)) {
        ++line;
        if (text.empty()) continue;
        const json value = ParseLine(text, reader, line);
        if (!haveCatalogue) {
            const json& catalogue = reader.Field(value, "catalogue", line);
            if (const auto v = value.find("version"); v != value.end()) {
                if (!v->is_number_integer()) reader.Fail(line, "\"version\" is not a whole number");
                trace.version = v->get<int>();
                if (trace.version < 0 || trace.version > kVersion)
                    reader.Fail(line, "version " + std::to_string(trace.version) + " is newer than this reader (" +
                                          std::to_string(kVersion) + ")");
                // Must come before the names below are read, since Text decodes by version.
                // Without a version field the reader stays at 0.
                reader.SetVersion(trace.version);
            }
            trace.catalogue.estimators = reader.Texts(reader.Field(catalogue, "estimators", line), line, "estimators");
            if (trace.version >= 2) {
                // Names are what traces are compared by.
                std::set<std::string> seen;
                // Checked only from version 2 on. Older traces may repeat a name, and Labels then
                // tells the entries apart by position.
                for (const std::string& estimator : trace.catalogue.estimators)
                    if (!seen.insert(estimator).second)
                        reader.Fail(line, "estimator \"" + estimator + "\" is named twice");
            }
            trace.catalogue.indices = reader.Texts(reader.Field(catalogue, "indices", line), line, "indices");
            const json& spaces = reader.Field(catalogue, "spaces", line);
            if (!spaces.is_array()) reader.Fail(line, "\"spaces\" is not a list");
            for (const json& space : spaces) {
                if (!space.is_object()) reader.Fail(line, "a space is not an object");
                trace.catalogue.spaces.push_back({reader.Text(reader.Field(space, "name", line), line, "name"),
                                                  reader.Texts(reader.Field(space, "states", line), line, "states")});
            }
            haveCatalogue = true;
            continue;
        }
        Tick tick;
        const json& number = reader.Field(value, "tick", line);
        if (!number.is_number_integer()) reader.Fail(line, "\"tick\" is not a whole number");
        tick.tick = number.get<int>();
        tick.player = reader.Text(reader.Field(value, "player", line), line, "player");
        tick.reply = reader.Text(reader.Field(value, "reply", line), line, "reply");
        tick.emote = reader.Text(reader.Field(value, "emote", line), line, "emote");
        tick.estimators = reader.Numbers(reader.Field(value, "estimators", line), line, "estimators");
        // Here and for the indices and beliefs below, a tick's list must be as long as the
        // catalogue's, because Compare and the plot use catalogue positions to index ticks.
        if (tick.estimators.size() != trace.catalogue.estimators.size())
            reader.Fail(line, "the tick lists " + std::to_string(tick.estimators.size()) +
                                  " estimators, the catalogue " + std::to_string(trace.catalogue.estimators.size()));
        const json& words = reader.Field(value, "words", line);
        if (!words.is_object()) reader.Fail(line, "\"words\" is not an object");
        for (const auto& [key, word] : words.items()) {
            // The keys are estimator positions written as text: with 4 estimators, 0 to 3 pass and
            // 4 fails.
            int k = -1;
            if (std::sscanf(key.c_str(), "%d", &k) != 1 || k < 0 || k >= static_cast<int>(tick.estimators.size()))
                reader.Fail(line, "\"words\" names no estimator: " + key);
            tick.words[k] = reader.Text(word, line, "words");
        }
        tick.indices = reader.Texts(reader.Field(value, "indices", line), line, "indices");
        if (tick.indices.size() != trace.catalogue.indices.size())
            reader.Fail(line, "the tick's indices do not match the catalogue");
        const json& beliefs = reader.Field(value, "beliefs", line);
        if (!beliefs.is_array() || beliefs.size() != trace.catalogue.spaces.size())
            reader.Fail(line, "the tick's beliefs do not match the catalogue's spaces");
        for (size_t s = 0; s < beliefs.size(); ++s) {
            tick.beliefs.push_back(reader.Numbers(beliefs[s], line, "beliefs"));
            if (tick.beliefs.back().size() != trace.catalogue.spaces[s].states.size())
                reader.Fail(line, "space " + trace.catalogue.spaces[s].name + " has the wrong number of beliefs");
        }
        if (const auto backstops = value.find("parser_backstops"); backstops != value.end()) {
            if (!backstops->is_number_unsigned()) reader.Fail(line, "\"parser_backstops\" is not a count");
            tick.parserBackstops = backstops->get<int>();
        }
        trace.ticks.push_back(std::move(tick));
    }
    if (!haveCatalogue) reader.Fail(line, "empty: no catalogue line");
    return trace;
}

Trace ReadTraceFile(const std::string& path) {
    // With an error_code the test does not throw. A path that does not exist gives false here and
    // is reported by the open below.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw TraceError(path + ": is a folder, not a trace");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TraceError(path + ": cannot open: " + std::strerror(errno));
    Trace trace = ReadTrace(in, path);
    // A folder opens, then fails on the first read.
    if (in.bad() || (!in.eof() && in.fail())) throw TraceError(path + ": cannot be read");
    return trace;
}

// Takes one sequence at a time: the first byte gives the length and the top bits, and each later
// byte adds six bits. For e2 82 ac, cp goes from 0x2 to 0x82 to 0x20ac. An empty text is valid.
bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned c = *p;
        int more;
        unsigned low;  // the least code point of the length, against overlong forms
        unsigned cp;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            more = 1, low = 0x80, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            more = 2, low = 0x800, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            more = 3, low = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence needs more + 1 bytes. Testing this first keeps p[i] inside the text when it
        // ends in the middle of a character.
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        // The bytes c0 80 decode to 0, below the 0x80 that a two-byte form must reach, so they are
        // refused as overlong. Surrogates and values past the Unicode range are refused too.
        if (cp < low || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        p += more + 1;
    }
    return true;
}

namespace {

json TextList(const std::vector<std::string>& texts) {
    json list = json::array();
    for (const std::string& t : texts) list.push_back(TextValue(t));
    return list;
}

}  // namespace

// The version written is kVersion, whatever format the catalogue was read from, because the texts
// are written in the current form.
std::string CatalogueLine(const Catalogue& c) {
    json spaces = json::array();
    for (const SpaceNames& s : c.spaces)
        spaces.push_back({{"name", TextValue(s.name)}, {"states", TextList(s.states)}});
    const json line = {
        {"version", kVersion},
        {"catalogue",
         {{"estimators", TextList(c.estimators)}, {"indices", TextList(c.indices)}, {"spaces", std::move(spaces)}}}};
    return line.dump() + "\n";
}

std::string TickLine(const Tick& t) {
    json words = json::object();
    // JSON keys are texts, so an estimator's position is written in decimal, and ReadTrace parses
    // it back.
    for (const auto& [i, word] : t.words) words[std::to_string(i)] = TextValue(word);
    json line = {{"tick", t.tick},
                 {"player", TextValue(t.player)},
                 {"reply", TextValue(t.reply)},
                 {"emote", TextValue(t.emote)},
                 {"estimators", t.estimators},
                 {"words", std::move(words)},
                 {"indices", TextList(t.indices)},
                 {"beliefs", t.beliefs}};
    if (t.parserBackstops > 0) line["parser_backstops"] = t.parserBackstops;
    return line.dump() + "\n";
}

// Has to follow the failed stdio call directly, while errno is still that call's. EIO stands in
// when errno was left at 0, because error_ must be nonzero to mark the failure.
void TraceWriter::Fail() { error_ = errno ? errno : EIO; }

void TraceWriter::Write(const std::string& line) {
    if (error_ || !out_) return;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size()) Fail();
}

// Returns the reason for the first failure, or an empty text if there was none. The flush brings
// out errors of data still in the buffer, so success is not known before this call. The stream
// stays open.
std::string TraceWriter::Finish() {
    errno = 0;
    if (out_ && !error_ && (std::fflush(out_) != 0 || std::ferror(out_))) Fail();
    return error_ ? std::strerror(error_) : "";
}

namespace {

void CompareNumber(std::vector<Difference>& out, int tick, const std::string& feature, float a, float b,
                   double tolerance) {
    // With a NaN on either side delta is NaN, no comparison with it holds and the pair is listed.
    // It then gets 1.0 as its size, because a NaN would upset the sort in ByFeature.
    const double delta = std::fabs(static_cast<double>(a) - static_cast<double>(b));
    if (delta <= tolerance && std::isnan(a) == std::isnan(b)) return;
    char left[32], right[32];
    // Nine significant digits tell any two different floats apart, so a listed pair of unequal
    // numbers does not print alike.
    std::snprintf(left, sizeof left, "%.9g", a);
    std::snprintf(right, sizeof right, "%.9g", b);
    out.push_back({tick, feature, left, right, std::isnan(delta) ? 1.0 : delta});
}

void CompareText(std::vector<Difference>& out, int tick, const std::string& feature, const std::string& a,
                 const std::string& b) {
    // Texts are either equal or not, so the size is a flat 1.0, as large as a belief going from 0
    // to 1.
    if (a != b) out.push_back({tick, feature, a, b, 1.0});
}

}  // namespace

namespace {

// Each entry's label: its kind and name, and where the name does not tell it
// apart (an inner term of the older versions, a name given twice) its
// position as well.
std::vector<std::string> Labels(const std::string& kind, const std::vector<std::string>& names) {
    // Two estimators named x become "estimator x" and "estimator 1 x". The first keeps the plain
    // label, so it can still pair with a trace that has x once.
    std::vector<std::string> labels;
    std::set<std::string> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string label = kind + " " + names[i];
        if (names[i] == kAnonymous || !seen.insert(label).second)
            label = kind + " " + std::to_string(i) + " " + names[i];
        labels.push_back(std::move(label));
    }
    return labels;
}

struct Pair {
    size_t a, b;
};

// The entries both lists hold, in a's order; the rest goes to onlyInA and
// onlyInB.
std::vector<Pair> PairByLabel(const std::vector<std::string>& a, const std::vector<std::string>& b,
                              Comparison& result) {
    // If a label repeats, emplace keeps its first position. Compare calls this several times with
    // one result, so onlyInA and onlyInB gather entries of every kind.
    std::map<std::string, size_t> inB;
    for (size_t i = 0; i < b.size(); ++i) inB.emplace(b[i], i);
    std::vector<Pair> pairs;
    std::vector<bool> paired(b.size(), false);
    for (size_t i = 0; i < a.size(); ++i) {
        const auto it = inB.find(a[i]);
        if (it == inB.end()) {
            result.onlyInA.push_back(a[i]);
            continue;
        }
        pairs.push_back({i, it->second});
        paired[it->second] = true;
    }
    for (size_t i = 0; i < b.size(); ++i)
        if (!paired[i]) result.onlyInB.push_back(b[i]);
    return pairs;
}

std::vector<std::string> SpaceNamesOf(const Catalogue& c) {
    std::vector<std::string> names;
    for (const SpaceNames& s : c.spaces) names.push_back(s.name);
    return names;
}

// The space's name goes in front so that a state is clear on its own in onlyInA and onlyInB, where
// states of different spaces stand together.
std::vector<std::string> StateNamesOf(const SpaceNames& space) {
    std::vector<std::string> names;
    for (const std::string& state : space.states) names.push_back(space.name + "/" + state);
    return names;
}

std::string WordOf(const Tick& tick, size_t i) {
    const auto it = tick.words.find(static_cast<int>(i));
    return it == tick.words.end() ? "" : it->second;
}

}  // namespace

// Pairs up the catalogues first, then walks the ticks with those pairs. Ticks are matched by
// position, not by number, and the rows carry A's number. When one trace is longer, its extra
// ticks are only mentioned in structure. The tolerance applies to estimators and beliefs; texts
// must match exactly.
Comparison Compare(const Trace& a, const Trace& b, double tolerance) {
    Comparison result;
    const Catalogue& ca = a.catalogue;
    const Catalogue& cb = b.catalogue;
    const std::vector<std::string> estimators = Labels("estimator", ca.estimators);
    const std::vector<Pair> estimatorPairs = PairByLabel(estimators, Labels("estimator", cb.estimators), result);
    const std::vector<std::string> indices = Labels("index", ca.indices);
    const std::vector<Pair> indexPairs = PairByLabel(indices, Labels("index", cb.indices), result);
    const std::vector<Pair> spacePairs =
        PairByLabel(Labels("space", SpaceNamesOf(ca)), Labels("space", SpaceNamesOf(cb)), result);
    struct StatePair {
        size_t spaceA, stateA, spaceB, stateB;
        std::string feature;
    };
    std::vector<StatePair> statePairs;
    for (const Pair& s : spacePairs) {
        // States are paired only within spaces that both traces have; a space on one side is
        // listed without its states. Below, substr(6) drops "state " from the label, so "state
        // mood/calm" becomes "belief mood/calm".
        const std::vector<std::string> states = Labels("state", StateNamesOf(ca.spaces[s.a]));
        for (const Pair& k : PairByLabel(states, Labels("state", StateNamesOf(cb.spaces[s.b])), result))
            statePairs.push_back({s.a, k.a, s.b, k.b, "belief " + states[k.a].substr(6)});
    }
    if (!result.onlyInA.empty() || !result.onlyInB.empty()) {
        result.structureDiffers = true;
        result.structure = "the catalogues differ: " + std::to_string(result.onlyInA.size()) + " names only in A, " +
                           std::to_string(result.onlyInB.size()) + " only in B";
    }

    const size_t ticks = std::min(a.ticks.size(), b.ticks.size());
    for (size_t t = 0; t < ticks; ++t) {
        const Tick& x = a.ticks[t];
        const Tick& y = b.ticks[t];
        const int n = x.tick;
        std::vector<Difference>& out = result.differences;
        // A longer list after a comparison means that it added a row. The length is taken again
        // after the player line, so that a changed player line is not counted as a changed reply;
        // reply and emote share one entry.
        size_t before = out.size();
        CompareText(out, n, "player", x.player, y.player);
        if (out.size() != before) result.changedPlayerLines.push_back(n);
        before = out.size();
        CompareText(out, n, "reply", x.reply, y.reply);
        CompareText(out, n, "emote", x.emote, y.emote);
        if (out.size() != before) result.changedReplies.push_back(n);
        for (const Pair& e : estimatorPairs)
            CompareNumber(out, n, estimators[e.a], x.estimators[e.a], y.estimators[e.b], tolerance);
        // Where one side is 0 the estimator's own row says so; its word is
        // compared where both fired.
        for (const Pair& e : estimatorPairs)
            if (x.estimators[e.a] != 0.0f && y.estimators[e.b] != 0.0f)
                CompareText(out, n, "word of " + estimators[e.a], WordOf(x, e.a), WordOf(y, e.b));
        for (const Pair& i : indexPairs) CompareText(out, n, indices[i.a], x.indices[i.a], y.indices[i.b]);
        for (const StatePair& s : statePairs)
            CompareNumber(out, n, s.feature, x.beliefs[s.spaceA][s.stateA], y.beliefs[s.spaceB][s.stateB], tolerance);
    }
    if (a.ticks.size() != b.ticks.size()) {
        result.structureDiffers = true;
        const std::string ticksDiffer =
            "one trace has " + std::to_string(a.ticks.size()) + " ticks, the other " + std::to_string(b.ticks.size());
        // Keeps the message about the catalogues, if there is one, and adds this one after it.
        result.structure = result.structure.empty() ? ticksDiffer : result.structure + "; " + ticksDiffer;
    }
    return result;
}

// Sums up rows by feature: the first tick, the number of rows, and both values where the
// difference was largest. Compare adds rows in trace order, so the first row met gives the first
// tick. Between rows of equal size the earlier one is kept.
std::vector<FeatureDifference> ByFeature(const Comparison& comparison) {
    std::vector<FeatureDifference> features;
    std::map<std::string, size_t> position;
    for (const Difference& d : comparison.differences) {
        // Holds an index into features rather than an address, since push_back may move the
        // elements.
        const auto [it, added] = position.try_emplace(d.feature, features.size());
        // The -1.0 lies below any magnitude Compare stores, so the first row always fills in a and
        // b.
        if (added) features.push_back({d.feature, d.tick, 0, -1.0, "", ""});
        FeatureDifference& f = features[it->second];
        ++f.ticks;
        if (d.magnitude > f.largest) {
            f.largest = d.magnitude;
            f.a = d.a;
            f.b = d.b;
        }
    }
    // Largest first, then earliest, then by name. Each feature has one entry here, so no two tie
    // and the order is the same on each run.
    std::sort(features.begin(), features.end(), [](const FeatureDifference& x, const FeatureDifference& y) {
        if (x.largest != y.largest) return x.largest > y.largest;
        if (x.firstTick != y.firstTick) return x.firstTick < y.firstTick;
        return x.feature < y.feature;
    });
    return features;
}

}  // namespace kova::trace
