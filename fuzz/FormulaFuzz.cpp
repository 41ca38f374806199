// The formula compiler on any table. Each line is one estimator,
// "index<TAB>name<TAB>formula"; a line without two tabs is not an entry. The
// compiler builds a program or fails with a message, whatever the text.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "estimators/EstimatorProgram.h"
#include "estimators/FormulaCompiler.h"

using namespace kova;

namespace {

// The size of the engine's own program.
constexpr int kCount = 958;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct Line {
        int index;
        std::string name, formula;
    };
    std::vector<Line> lines;
    for (const std::string& text : fuzz::Lines(data, size, 2 * kCount)) {
        const size_t first = text.find('\t');
        const size_t second = first == std::string::npos ? first : text.find('\t', first + 1);
        if (second == std::string::npos) continue;
        const std::string number = text.substr(0, first);
        errno = 0;
        const long index = std::strtol(number.c_str(), nullptr, 10);
        lines.push_back({errno || index > INT_MAX || index < INT_MIN ? INT_MAX : static_cast<int>(index),
                         text.substr(first + 1, second - first - 1), text.substr(second + 1)});
    }
    // The table holds C strings: a name or formula ends at its first NUL.
    std::vector<NamedFormula> table;
    for (const Line& line : lines) table.push_back({line.index, line.name.c_str(), line.formula.c_str()});

    EstimatorProgram program;
    std::string error;
    if (!CompileFormulas(table, kCount, nullptr, program, error))
        FUZZ_CHECK(!error.empty(), "rejected without a message");
    return 0;
}
