#ifndef KOVA_TESTS_ALLOCATIONCOUNTER_H
#define KOVA_TESTS_ALLOCATIONCOUNTER_H

// Counts the program's operator new calls while it lives.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    long Count() const;
};

#endif
