#include <kova/ContentError.h>

namespace kova {

ContentError::~ContentError() = default;

}  // namespace kova
