/*
 * Turns a text of one JSON object per line into a Trace, and lists where two such traces part. The
 * first line that is not blank must hold the catalogue; each later one is a tick whose lists are
 * checked against the catalogue's sizes. One Reader carries the format version for all texts, so
 * the version has to be set before they are read. Reading throws TraceError at the first fault it
 * finds, while Compare returns its findings and relies on those size checks, since it walks both
 * traces with the same indices.
 */
#include "TraceFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

namespace kova::trace {
namespace {

using nlohmann::json;

// Version 0 wrote every byte above 0x7e as the code point of the same number;
// turn those code points back into bytes.
std::string BytesOfCodePoints(const std::string& utf8) {
    std::string bytes;
    for (size_t i = 0; i < utf8.size();) {
        // Where char is signed, a byte such as 0xc3 would be negative without the cast and pass
        // the test for plain ASCII.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            ++i;
        } else if ((c & 0xe0) == 0xc0 && i + 1 < utf8.size()) {
            // Code points 0x80 to 0xff take two bytes in UTF-8, and their payload bits are joined
            // here: 0xc3 0xa9 gives (0x03 << 6) | 0x29 = 0xe9, a single byte.
            bytes += static_cast<char>(((c & 0x1f) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3f));
            i += 2;
        } else {
            bytes += static_cast<char>(c);   // not something version 0 wrote: keep as is
            ++i;
        }
    }
    return bytes;
}

// Wraps the JSON lookups so that a missing field or a wrong type ends in a TraceError naming the
// input and the line.
class Reader {
public:
    Reader(const std::string& name, int version) : name_(name), version_(version) {}

    // Callers rely on this not returning: Field, for one, dereferences its iterator straight after
    // the check.
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw TraceError(name_ + ":" + std::to_string(line) + ": " + what);
    }

    // Each text value of a trace passes through here, which keeps the version 0 conversion in one
    // place. A text fetched directly from the JSON would miss it.
    std::string Text(const json& value, int line, const char* field) const {
        if (!value.is_string()) Fail(line, std::string("\"") + field + "\" is not a text");
        const std::string& text = value.get_ref<const std::string&>();
        return version_ == 0 ? BytesOfCodePoints(text) : text;
    }

    // The result refers into `object`, so the parsed line must outlive it. On a value that is not
    // an object, find gives end() too, so a catalogue of the wrong type is reported as lacking the
    // field.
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
            // Whole numbers pass as well as fractions; null does not.
            if (!item.is_number()) Fail(line, std::string("\"") + field + "\" holds something not a number");
            numbers.push_back(item.get<float>());
        }
        return numbers;
    }

    void SetVersion(int version) { version_ = version; }

private:
    std::string name_;
    int version_;
};

json ParseLine(const std::string& text, const Reader& reader, int line) {
    // With exceptions turned off, bad JSON comes back as a discarded value, so the error can be
    // raised through the reader with its line number.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) reader.Fail(line, "not a JSON object");
    if (!value.is_object()) reader.Fail(line, "not a JSON object");
    return value;
}

}  // namespace

Trace ReadTrace(std::istream& in, const std::string& name) {
    Trace trace;
    // Version 0 holds until the catalogue line says otherwise, so a trace without a "version"
    // field is read as version 0.
    Reader reader(name, 0);
    std::string text;
    int line = 0;
    bool haveCatalogue = false;
    while (std::getline(in, text)) {
        // Blank lines are counted before they are skipped, so the numbers in error messages match
        // those of the input.
        ++line;
        if (text.empty()) continue;
        const json value = ParseLine(text, reader, line);
        if (!haveCatalogue) {
            const json& catalogue = reader.Field(value, "catalogue", line);
            // This has to come before the catalogue's names are read. Under a later version the
            // bytes 0xc3 0xa9 in a name must stay two bytes, and a reader still at version 0 would
            // shrink them to one.
            if (const auto v = value.find("version"); v != value.end()) {
                if (!v->is_number_integer()) reader.Fail(line, "\"version\" is not a whole number");
                trace.version = v->get<int>();
                reader.SetVersion(trace.version);
            }
            trace.catalogue.estimators = reader.Texts(reader.Field(catalogue, "estimators", line), line, "estimators");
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
        // Position i in the tick means estimator i of the catalogue, so the two lists must be
        // equally long. The check on the keys of "words" below builds on this size.
        if (tick.estimators.size() != trace.catalogue.estimators.size())
            reader.Fail(line, "the tick lists " + std::to_string(tick.estimators.size()) + " estimators, the catalogue " +
                                  std::to_string(trace.catalogue.estimators.size()));
        const json& words = reader.Field(value, "words", line);
        if (!words.is_object()) reader.Fail(line, "\"words\" is not an object");
        // Words are keyed by the estimator's position: with three estimators "0" and "2" are in
        // range, while "3" and "-1" are refused. An estimator may go without a word.
        for (const auto& [key, word] : words.items()) {
            int k = -1;
            if (std::sscanf(key.c_str(), "%d", &k) != 1 || k < 0 || k >= static_cast<int>(tick.estimators.size()))
                reader.Fail(line, "\"words\" names no estimator: " + key);
            tick.words[k] = reader.Text(word, line, "words");
        }
        tick.indices = reader.Texts(reader.Field(value, "indices", line), line, "indices");
        if (tick.indices.size() != trace.catalogue.indices.size()) reader.Fail(line, "the tick's indices do not match the catalogue");
        const json& beliefs = reader.Field(value, "beliefs", line);
        if (!beliefs.is_array() || beliefs.size() != trace.catalogue.spaces.size())
            reader.Fail(line, "the tick's beliefs do not match the catalogue's spaces");
        // Entry s belongs to space s and holds one number per state. The list's length was checked
        // above, so spaces[s] is in range.
        for (size_t s = 0; s < beliefs.size(); ++s) {
            tick.beliefs.push_back(reader.Numbers(beliefs[s], line, "beliefs"));
            if (tick.beliefs.back().size() != trace.catalogue.spaces[s].states.size())
                reader.Fail(line, "space " + trace.catalogue.spaces[s].name + " has the wrong number of beliefs");
        }
        trace.ticks.push_back(std::move(tick));
    }
    if (!haveCatalogue) reader.Fail(line, "empty: no catalogue line");
    return trace;
}

Trace ReadTraceFile(const std::string& path) {
    std::ifstream in(path);
    // Without this check a file that cannot be opened would look like an empty one and be reported
    // as having no catalogue.
    if (!in) throw TraceError(path + ": cannot open");
    return ReadTrace(in, path);
}

namespace {

void CompareNumber(std::vector<Difference>& out, int tick, const std::string& feature, float a, float b,
                   double tolerance) {
    // The tolerance is inclusive: 0.5 against 0.75 gives 0.25, which passes at a tolerance of 0.25
    // but is recorded at 0.2.
    const double delta = std::fabs(static_cast<double>(a) - static_cast<double>(b));
    if (delta <= tolerance && std::isnan(a) == std::isnan(b)) return;
    char left[32], right[32];
    // Nine significant digits tell any two different finite floats apart, so even the smallest
    // recorded difference shows in the texts.
    std::snprintf(left, sizeof left, "%.9g", a);
    std::snprintf(right, sizeof right, "%.9g", b);
    out.push_back({tick, feature, left, right, std::isnan(delta) ? 1.0 : delta});
}

void CompareText(std::vector<Difference>& out, int tick, const std::string& feature, const std::string& a,
                 const std::string& b) {
    if (a != b) out.push_back({tick, feature, a, b, 1.0});
}

}  // namespace

Comparison Compare(const Trace& a, const Trace& b, double tolerance) {
    Comparison result;
    const Catalogue& ca = a.catalogue;
    // Ticks can be compared by index only under equal catalogues, so a mismatch returns at once
    // with no differences listed. The number of spaces is compared here so that the loop below can
    // index both lists.
    if (ca.estimators != b.catalogue.estimators || ca.indices != b.catalogue.indices ||
        ca.spaces.size() != b.catalogue.spaces.size()) {
        result.structureDiffers = true;
        result.structure = "the catalogues differ";
        return result;
    }
    for (size_t s = 0; s < ca.spaces.size(); ++s) {
        if (ca.spaces[s].name != b.catalogue.spaces[s].name || ca.spaces[s].states != b.catalogue.spaces[s].states) {
            result.structureDiffers = true;
            result.structure = "the catalogues differ at space " + ca.spaces[s].name;
            return result;
        }
    }
    // Ticks are paired by position, and differences are reported under the tick number from `a`.
    // Any surplus ticks of the longer trace are left to the count check at the end.
    const size_t ticks = std::min(a.ticks.size(), b.ticks.size());
    for (size_t t = 0; t < ticks; ++t) {
        const Tick& x = a.ticks[t];
        const Tick& y = b.ticks[t];
        const int n = x.tick;
        std::vector<Difference>& out = result.differences;
        const size_t before = out.size();
        CompareText(out, n, "reply", x.reply, y.reply);
        CompareText(out, n, "emote", x.emote, y.emote);
        // Only the reply and the emote have been compared since `before` was taken, so the tick is
        // listed once even if both changed. Comparing anything else before this line would make it
        // count as a changed reply.
        if (out.size() != before) result.changedReplies.push_back(n);
        for (size_t i = 0; i < x.estimators.size(); ++i)
            CompareNumber(out, n, "estimator " + std::to_string(i) + " " + ca.estimators[i], x.estimators[i],
                          y.estimators[i], tolerance);
        for (size_t i = 0; i < x.estimators.size(); ++i) {
            // A missing word is compared as "", so it equals an empty one.
            const auto wx = x.words.find(static_cast<int>(i));
            const auto wy = y.words.find(static_cast<int>(i));
            CompareText(out, n, "word of estimator " + std::to_string(i) + " " + ca.estimators[i],
                        wx == x.words.end() ? "" : wx->second, wy == y.words.end() ? "" : wy->second);
        }
        for (size_t i = 0; i < x.indices.size(); ++i)
            CompareText(out, n, "index " + ca.indices[i], x.indices[i], y.indices[i]);
        for (size_t s = 0; s < x.beliefs.size(); ++s)
            for (size_t k = 0; k < x.beliefs[s].size(); ++k)
                CompareNumber(out, n, "belief " + ca.spaces[s].name + "/" + ca.spaces[s].states[k], x.beliefs[s][k],
                              y.beliefs[s][k], tolerance);
    }
    // Checked last so that the differences within the shared ticks are still returned along with
    // the structural one.
    if (a.ticks.size() != b.ticks.size()) {
        result.structureDiffers = true;
        result.structure = "one trace has " + std::to_string(a.ticks.size()) + " ticks, the other " +
                           std::to_string(b.ticks.size());
    }
    return result;
}

}  // namespace kova::trace
