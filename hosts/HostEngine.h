// The engine a host program plays, built from its definition.
#ifndef KOVA_HOSTS_HOSTENGINE_H
#define KOVA_HOSTS_HOSTENGINE_H

#include <cstdio>
#include <memory>

#include <kova/ContentError.h>
#include <kova/KovaEngine.h>

// The engine, or null when the character's content does not compile: then
// every problem is on standard error, one a line, and the program exits with
// kova::kContentErrorStatus.
inline std::unique_ptr<kova::KovaEngine> BuildHostEngine(const char* program, const kova::KovaEngineDef& def) {
    try {
        return std::make_unique<kova::KovaEngine>(def);
    } catch (const kova::ContentError& e) {
        std::fprintf(stderr, "%s: the character's content does not compile:\n%s\n", program, e.what());
        return nullptr;
    }
}

#endif
