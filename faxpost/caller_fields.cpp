// The rule that keeps a caller's fields from adding words or options to a
// package program's command line.
#include "faxpost/caller_fields.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// first_other: the first character that is not a blank or a tab.
const char *first_other(const char *text)
{
    while (is_blank(*text))
        ++text;
    return text;
}

// holds_blank_inside: a blank or a tab after the first other character,
// which would split the field into two words for the package.
bool holds_blank_inside(const char *text)
{
    for (const char *p = first_other(text); *p; ++p)
        if (is_blank(*p))
            return true;
    return false;
}

} // namespace

CallerFieldVerdict check_caller_fields(const char *doc, const char *number)
{
    if (holds_blank_inside(number))
        return kNumberHoldsBlank;
    // A fax number is dial characters; one that starts like an option would
    // reach the package as an option ("/ERASE:ALL", "-it").
    const char first = *first_other(number);
    if (first == '/' || first == '-')
        return kNumberIsOption;
    if (holds_blank_inside(doc))
        return kDocumentHoldsBlank;
    return kFieldsOk;
}

const char *caller_field_reason(CallerFieldVerdict verdict)
{
    switch (verdict) {
    case kNumberHoldsBlank: return "its fax number holds a blank or a tab";
    case kNumberIsOption: return "its fax number begins with '/' or '-'";
    case kDocumentHoldsBlank: return "its document path holds a blank or a tab";
    case kFieldsOk: break;
    }
    return "";
}
