// One line per event on standard error: "<UTC time> <event> key=value ...".
#ifndef WEB_LOG_H
#define WEB_LOG_H

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace web {

// A field's value as it goes into a line: as it is when it holds only
// characters that cannot end a field, else in double quotes with '"', '\\'
// and every byte outside printable ASCII escaped, so that a value taken from
// a client (an address behind a proxy, a name) cannot forge another field.
std::string LogValue(std::string_view value);

class Log {
public:
    explicit Log(std::FILE* out = stderr) : out(out) {}
    // A write that fails (a closed pipe, a full disk) loses that line only.
    void Event(std::string_view event, std::string_view fields);

private:
    std::mutex mutex;
    std::FILE* out;
};

}  // namespace web

#endif
