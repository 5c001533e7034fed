#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

NumericSeparators UserNumericSeparators()
{
    NumericSeparators result;
    // A private locale object, so the global locale stays "C" for everyone else.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return result;
    const char* decimal = nl_langinfo_l(RADIXCHAR, loc);
    const char* thousands = nl_langinfo_l(THOUSEP, loc);
    result.Found = true;
    result.Decimal = decimal ? decimal : "";
    result.Thousands = thousands ? thousands : "";
    freelocale(loc);
    return result;
}

}  // namespace platform
