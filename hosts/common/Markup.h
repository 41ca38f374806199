// Text inside XML and SVG documents the tools write.
#ifndef KOVA_HOSTS_MARKUP_H
#define KOVA_HOSTS_MARKUP_H

#include <string>
#include <string_view>

namespace kova::tool {

// & < > " as entities. XML forbids most control characters: those not named
// in `kept` become `instead`, or are left out when it is 0.
inline std::string MarkupEscaped(std::string_view text, std::string_view kept, char instead) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20 || kept.find(c) != std::string_view::npos)
                    out += c;
                else if (instead != 0)
                    out += instead;
        }
    }
    return out;
}

}  // namespace kova::tool

#endif
