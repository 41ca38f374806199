// The number of operator new calls in this program so far.
#ifndef KOVA_TESTS_GENERATION_ALLOCATIONCOUNTER_H
#define KOVA_TESTS_GENERATION_ALLOCATIONCOUNTER_H

long AllocationCount();

#endif
