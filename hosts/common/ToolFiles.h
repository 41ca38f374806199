// Files of the command-line tools, which must fail loudly: a script that
// cannot be read, or an output that did not reach its file completely, is an
// error with a message, never a quiet success.
#ifndef KOVA_HOSTS_TOOLFILES_H
#define KOVA_HOSTS_TOOLFILES_H

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace kova::tool {

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lines of a text file, "-" for standard input, without line feeds (and a
// carriage return before one). `what` names the file in messages ("script").
// Throws ToolError when the file cannot be opened or read (a folder, a closed
// descriptor).
std::vector<std::string> ReadLines(const std::string& path, const char* what);

// A file written by a tool, "-" for standard output. Write errors are sticky
// in the stream; Close flushes, closes and throws ToolError naming the file
// and the reason when anything was lost.
class OutputFile {
public:
    OutputFile(const std::string& path, const char* what);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* get() const { return file_; }
    // Writes all of text or remembers why not, for Close to report.
    void Write(const std::string& text);
    void Close();

private:
    int error_ = 0;  // errno of the first failed Write
    std::string path_;
    std::string what_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

// Standard output, checked the same way at the end of a tool.
void CloseStandardOutput();

// An option's value as a whole decimal number from min to max: false, and
// value untouched, for anything else (empty, trailing text, out of range).
bool ParseNumber(const std::string& text, long min, long max, long& value);

}  // namespace kova::tool

#endif
