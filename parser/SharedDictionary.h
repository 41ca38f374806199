#ifndef LINKPARSER_SHAREDDICTIONARY_H
#define LINKPARSER_SHAREDDICTIONARY_H

#include <link-grammar/link-includes.h>

#include <locale.h>
#include <csetjmp>

namespace linkparser {

// link-grammar's English dictionary, loaded once per process for every parser
// and released when the last reference goes. It is read-only once loaded.
//
// What link-grammar 5.12 allows across threads: one Dictionary may be shared,
// while every thread parses with its own Sentence and Parse_Options (each
// ParseWorkspace here owns its options). Its error handler is per thread (it lives in
// thread-local storage), so every parse installs its own quiet one; its
// failure hook `lg_library_failure_hook` is one process-wide pointer, so it is
// installed here, once, and each thread leaves through its own exit (see
// LinkGrammar.cpp). Loading the dictionary may switch the process locale,
// which is process-wide: loads are serialised and the locale is put back.
class SharedDictionary {
public:
    SharedDictionary();  // loads the dictionary unless another reference holds it
    ~SharedDictionary();
    SharedDictionary(const SharedDictionary&) = delete;
    SharedDictionary& operator=(const SharedDictionary&) = delete;

    // Null if the dictionary could not be loaded; parsers then only split words.
    Dictionary Get() const { return dictionary_; }
    // A UTF-8 locale for uselocale, null if the system has none.
    locale_t Utf8() const { return utf8_; }

private:
    Dictionary dictionary_ = nullptr;
    locale_t utf8_ = nullptr;
};

// Swallows link-grammar's messages on the calling thread while it lives.
class QuietScope {
public:
    QuietScope();
    ~QuietScope();
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    lg_error_handler previousHandler_ = nullptr;
    void* previousData_ = nullptr;
};

// Runs the calling thread in `locale` while it lives (none if null); the
// process locale is left untouched.
class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(locale_t locale);
    ~ThreadLocaleScope();
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t previous_ = nullptr;
};

// Where link-grammar's failure hook jumps on the calling thread; null outside
// a guarded call. Parse-call scratch, not state of any conversation.
extern thread_local std::jmp_buf* failureExit;

}  // namespace linkparser

#endif
