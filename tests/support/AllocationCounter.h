// The number of operator new calls in this program so far, for tests and
// benchmarks that check a path allocates nothing. Linking this replaces the
// program's operator new and delete.
#ifndef KOVA_TESTS_SUPPORT_ALLOCATIONCOUNTER_H
#define KOVA_TESTS_SUPPORT_ALLOCATIONCOUNTER_H

long AllocationCount();

#endif
