// One line per event on standard error: "<UTC time> <event> key=value ...".
#ifndef WEB_LOG_H
#define WEB_LOG_H

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace web {

class Log {
public:
    explicit Log(std::FILE* out = stderr) : out(out) {}
    void Event(std::string_view event, std::string_view fields);

private:
    std::mutex mutex;
    std::FILE* out;
};

}  // namespace web

#endif
