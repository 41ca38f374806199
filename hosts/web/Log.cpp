/*
 * Formats and writes the log's lines. Event() stamps a line, writes it and flushes it under one
 * mutex, but copies its fields as they come: a caller has to pass an outside value through
 * LogValue() first, or a newline in it would break the line.
 */
#include "Log.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace web {

std::string LogValue(std::string_view value) {
    const auto plain = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ':' ||
               c == '-' || c == '_' || c == '/' || c == '[' || c == ']';
    };
    // An empty value fails this test too and comes out as "", so its key never stands bare.
    if (!value.empty() && std::all_of(value.begin(), value.end(), [&](char c) { return plain(c); }))
        return std::string(value);
    std::string quoted = "\"";
    for (const char c : value) {
        // Unsigned, because a negative char would print as eight hexadecimal digits and overflow
        // the four that fit; a newline becomes \x0a.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

void Log::Event(std::string_view event, std::string_view fields) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    const std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(out, "%s.%03dZ %.*s%s%.*s\n", stamp, static_cast<int>(millis), static_cast<int>(event.size()),
                 event.data(), fields.empty() ? "" : " ", static_cast<int>(fields.size()), fields.data());
    // The stream's error flag would otherwise stay set after one failed flush.
    if (std::fflush(out) != 0) std::clearerr(out);
}

}  // namespace web
