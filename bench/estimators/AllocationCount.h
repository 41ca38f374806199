#ifndef KOVA_BENCH_ALLOCATIONCOUNT_H
#define KOVA_BENCH_ALLOCATIONCOUNT_H

// Calls of operator new in this program so far.
long AllocationCount();

#endif
