#include "Log.h"

#include <chrono>
#include <ctime>

namespace web {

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
    std::fflush(out);
}

}  // namespace web
