/*
 * Reads and writes the tools' files through C stdio and turns failures into ToolError with the
 * system's reason. errno is cleared before reads, writes and flushes, so that an old value is not
 * reported. OutputFile remembers its first write error and only Close reports it, so a tool must
 * call Close before it counts its output as written.
 */
#include "ToolFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kova::tool {
namespace {

std::string Reason(int error) { return error ? std::strerror(error) : "write error"; }

}  // namespace

std::vector<std::string> ReadLines(const std::string& path, const char* what) {
    const bool standardInput = path == "-";
    std::FILE* in = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    const std::string shown = standardInput ? "standard input" : "'" + path + "'";
    if (!in) throw ToolError(std::string("cannot open ") + what + " " + shown + ": " + std::strerror(errno));
    std::vector<std::string> lines;
    std::string line;
    errno = 0;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // Saved before fclose, which may change errno.
    const int error = errno;
    const bool failed = std::ferror(in) != 0;
    if (!standardInput) std::fclose(in);
    if (failed) throw ToolError(std::string("cannot read ") + what + " " + shown + ": " + Reason(error));
    // A last line without a line feed still counts, while a file that ends in one gives no extra
    // empty line.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

OutputFile::OutputFile(const std::string& path, const char* what) : path_(path), what_(what) {
    if (path == "-") {
        file_ = stdout;
        return;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw ToolError("cannot write " + what_ + " '" + path_ + "': " + std::strerror(errno));
    owned_ = true;
}

// Closes without reporting anything; after Close file_ is null and nothing is left to do here.
OutputFile::~OutputFile() {
    if (owned_ && file_) std::fclose(file_);
}

void OutputFile::Write(const std::string& text) {
    if (!file_ || error_) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) error_ = errno ? errno : EIO;
}

void OutputFile::Close() {
    if (!file_) return;
    std::FILE* f = file_;
    // Cleared first, so that neither a second Close nor the destructor closes the file again, even
    // when this call throws.
    file_ = nullptr;
    errno = 0;
    bool ok = std::fflush(f) == 0 && !std::ferror(f) && !error_;
    int error = error_ ? error_ : errno;
    // Standard output is flushed but stays open. An fclose error is taken only if nothing failed
    // before, so the earlier reason is kept.
    if (owned_ && std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) throw ToolError("cannot write " + what_ + " '" + path_ + "' completely: " + Reason(error));
}

void CloseStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw ToolError("cannot write standard output completely: " + Reason(errno));
}

bool ParseNumber(const std::string& text, long min, long max, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // strtol stops at the first character it cannot use: for "12x" end points at the x and the
    // text is refused. Overflow shows in errno.
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < min || v > max) return false;
    value = v;
    return true;
}

}  // namespace kova::tool
