// The page, its scripts, pictures and the manual, compiled into the program
// (the table is generated at build time from hosts/web/page/ and the IM
// pictures). Requests name assets; nothing is read from the file system.
#ifndef WEB_ASSETS_H
#define WEB_ASSETS_H

#include <cstddef>
#include <string_view>

namespace web {

struct Asset {
    std::string_view path;  // as requested, e.g. "/app.js"
    std::string_view type;  // Content-Type
    std::string_view data;
};

// The asset served at `path`, or null.
const Asset* FindAsset(std::string_view path);

}  // namespace web

#endif
