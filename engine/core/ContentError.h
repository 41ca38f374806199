// The content error is part of the library's interface: hosts catch it.
#ifndef KOVA_CORE_CONTENTERROR_H
#define KOVA_CORE_CONTENTERROR_H

#include <kova/ContentError.h>

#endif
