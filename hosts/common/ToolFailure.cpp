/*
 * Sorts the exception a tool is handling by its type, prints the matching message and gives the
 * exit status for it.
 */
#include "ToolFailure.h"

#include <cstdio>

#include <kova/ContentError.h>

#include "ToolFiles.h"

namespace kova::tool {

int FailureStatus(const char* program, const std::string& content, int toolStatus) {
    try {
        // Throws the caller's current exception again so that the handlers below can sort it; with
        // none being handled this ends the program.
        throw;
    } catch (const kova::ContentError& e) {
        if (content.empty())
            std::fprintf(stderr, "%s: the character's content does not compile:\n%s\n", program, e.what());
        else
            std::fprintf(stderr, "%s: the content in '%s' does not compile:\n%s\n", program, content.c_str(), e.what());
        return kova::kContentErrorStatus;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return toolStatus;
    }
}

}  // namespace kova::tool
