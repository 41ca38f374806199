#include "SharedDictionary.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#ifndef LINKPARSER_DICTIONARY_DIR
#define LINKPARSER_DICTIONARY_DIR "/usr/share/link-grammar"
#endif

namespace linkparser {

thread_local std::jmp_buf* failureExit = nullptr;

namespace {

void Swallow(lg_errinfo*, void*) {}

// link-grammar checks its own consistency and, when a check fails, calls this
// hook instead of trapping. Some garbage ("-)'!a,a") fails such a check. The
// hook leaves link-grammar's frames (plain C) for the guarded call on this
// thread, which then reports the piece as not parsed.
void (*outsideHook)(void) = nullptr;

void OnLibraryFailure() {
    if (failureExit != nullptr) std::longjmp(*failureExit, 1);
    if (outsideHook != nullptr) outsideHook();
    std::abort();
}

locale_t NewUtf8Locale() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return locale;
    return nullptr;
}

// The one dictionary of the process and the count of its references; all of
// it is guarded by `mutex`. Never destroyed, so that a reference still held
// at exit finds it.
struct Shared {
    std::mutex mutex;
    int references = 0;
    Dictionary dictionary = nullptr;
    locale_t utf8 = nullptr;
};

Shared& TheShared() {
    static Shared* const shared = new Shared;
    return *shared;
}

// Unless the thread locale is a UTF-8 one, link-grammar switches the process
// locale while it loads; it is put back. Only a first reference loads, under
// the mutex, so no parse of this library runs meanwhile.
Dictionary Load(locale_t utf8) {
    const QuietScope quiet;
    const std::string processLocale = setlocale(LC_ALL, nullptr);
    Dictionary dictionary = nullptr;
    {
        const ThreadLocaleScope scope(utf8);
        dictionary_set_data_dir(LINKPARSER_DICTIONARY_DIR);
        dictionary = dictionary_create_lang("en");
    }
    if (processLocale != setlocale(LC_ALL, nullptr)) setlocale(LC_ALL, processLocale.c_str());
    return dictionary;
}

}  // namespace

SharedDictionary::SharedDictionary() {
    Shared& shared = TheShared();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.references++ == 0) {
        shared.utf8 = NewUtf8Locale();
        shared.dictionary = Load(shared.utf8);
        outsideHook = lg_library_failure_hook;
        lg_library_failure_hook = OnLibraryFailure;
    }
    dictionary_ = shared.dictionary;
    utf8_ = shared.utf8;
}

SharedDictionary::~SharedDictionary() {
    Shared& shared = TheShared();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    if (--shared.references > 0) return;
    lg_library_failure_hook = outsideHook;
    outsideHook = nullptr;
    if (shared.dictionary != nullptr) dictionary_delete(shared.dictionary);
    if (shared.utf8 != nullptr) freelocale(shared.utf8);
    shared.dictionary = nullptr;
    shared.utf8 = nullptr;
}

QuietScope::QuietScope() {
    previousData_ = const_cast<void*>(lg_error_set_handler_data(nullptr));
    previousHandler_ = lg_error_set_handler(Swallow, nullptr);
}

QuietScope::~QuietScope() { lg_error_set_handler(previousHandler_, previousData_); }

ThreadLocaleScope::ThreadLocaleScope(locale_t locale) {
    if (locale != nullptr) previous_ = uselocale(locale);
}

ThreadLocaleScope::~ThreadLocaleScope() {
    if (previous_ != nullptr) uselocale(previous_);
}

}  // namespace linkparser
