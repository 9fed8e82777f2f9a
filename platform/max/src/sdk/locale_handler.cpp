#include "max/locale_handler.h"

MaxLocaleHandler::MaxLocaleHandler(int category, const char* locale) : category_(category) {
    const char* prev = std::setlocale(category, nullptr);
    if (prev != nullptr) {
        previous_ = prev;  // copy: the next setlocale call overwrites the returned text
        restore_ = true;
    }
    std::setlocale(category, locale ? locale : "C");
}

MaxLocaleHandler::~MaxLocaleHandler() {
    if (restore_) std::setlocale(category_, previous_.c_str());
}
