#include "LinkParser.h"
static WordEntry head{};
void init(void) {}
void setinput(const char*) {}
void process_word_entries(int, int) {}
WordEntry* get_word_entries(void) { return &head; }
void deinit(void) {}
