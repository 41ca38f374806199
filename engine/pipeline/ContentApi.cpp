/*
 * Gives the host plain functions for checking, listing and writing character content, turning
 * ContentError into a message list or a std::runtime_error at this border.
 */
#include <kova/Content.h>

#include <stdexcept>

#include "content/Character.h"
#include "core/ContentError.h"
#include "pipeline/EngineContent.h"

namespace kova {

std::vector<std::string> CheckContent(const char* folder) {
    try {
        // Compiles the whole folder and drops the result; only the messages of a failure matter
        // here.
        EngineContent::FromFolder(folder ? folder : "");
    } catch (const ContentError& e) {
        return e.messages();
    }
    return {};
}

std::vector<std::string> ContentFileNames() { return content::FileNames(); }

void WriteBuiltInContent(const char* folder) {
    try {
        content::WriteFolder(content::BuiltIn(), folder ? folder : "");
        content::WriteFiles(content::BuiltInStories(), folder ? folder : "");
    } catch (const ContentError& e) {
        throw std::runtime_error(e.what());
    }
}

std::string BuiltInContentFile(const char* name) {
    // A null or unknown name matches no file and gives an empty string.
    for (const content::SourceFile& f : content::BuiltIn().sources)
        if (name && f.name == name) return f.text;
    return {};
}

}  // namespace kova
