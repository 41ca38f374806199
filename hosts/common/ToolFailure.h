// How a tool ends on the errors every tool shares, so that each says them
// the same way and with the status its manual gives.
#ifndef KOVA_HOSTS_TOOLFAILURE_H
#define KOVA_HOSTS_TOOLFAILURE_H

#include <string>

namespace kova::tool {

// Called in a tool's catch (...) block. A content folder that does not
// compile prints every problem, one a line, and returns
// kova::kContentErrorStatus; a ToolError prints its message and returns
// toolStatus. Any other exception is thrown on. content is the --content
// folder, "" for the built-in character.
int FailureStatus(const char* program, const std::string& content, int toolStatus);

}  // namespace kova::tool

#endif
