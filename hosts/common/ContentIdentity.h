// What character a conversation was played with: a digest of the content
// files its engine was built from. A stored conversation replayed on other
// content would not make the same mind, so it is kept beside the ticks.
#ifndef KOVA_HOSTS_CONTENTIDENTITY_H
#define KOVA_HOSTS_CONTENTIDENTITY_H

#include <string>

namespace kova::tool {

// "fnv1a64:" and 16 hexadecimal digits over every content file's name and
// bytes, in reading order; `folder` empty: the character built into the
// library. Throws ToolError naming a file that cannot be read.
std::string ContentIdentity(const std::string& folder);

}  // namespace kova::tool

#endif
