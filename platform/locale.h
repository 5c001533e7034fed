// The user's numeric locale: the decimal and thousands separators as the C
// library's locale data spells them for LC_NUMERIC from the environment.
#pragma once

#include <string>

namespace platform {

struct NumericSeparators {
    bool Found = false;    // false when the environment names no usable locale
    std::string Decimal;   // UTF-8, may be empty or longer than one byte
    std::string Thousands;
};

// Reads LC_ALL / LC_NUMERIC / LANG as setlocale would, without touching the
// process's current locale (the program's own number rules never depend on it).
NumericSeparators UserNumericSeparators();

}  // namespace platform
