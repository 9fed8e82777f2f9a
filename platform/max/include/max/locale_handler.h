// Scoped locale switch: sets the process-wide locale of a category for the
// lifetime of the object and restores the previous one afterwards.
//
// Thread safety: the locale is process-wide; use on the main thread only and
// keep the scope short (one value conversion).
#pragma once

#include <clocale>
#include <string>

class MaxLocaleHandler {
  public:
    explicit MaxLocaleHandler(int category = LC_ALL, const char* locale = "C");
    ~MaxLocaleHandler();
    MaxLocaleHandler(const MaxLocaleHandler&) = delete;
    MaxLocaleHandler& operator=(const MaxLocaleHandler&) = delete;

  private:
    int category_;
    std::string previous_;
    bool restore_ = false;
};
