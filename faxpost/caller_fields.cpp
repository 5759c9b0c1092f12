// The rule that keeps a caller's fields from adding words or options to a
// package program's command line.
#include "faxpost/caller_fields.h"

#include <cstring>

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

// starts_like_option: the first other character is '/' or '-'.
bool starts_like_option(const char *text)
{
    const char first = *first_other(text);
    return first == '/' || first == '-';
}

} // namespace

CallerFieldVerdict check_caller_fields(const char *doc, const char *number)
{
    // A Windows program's C run-time drops a '"' and joins or splits words
    // at it, so "\"-it" would reach the package as "-it": no fax number or
    // DOS path needs one. A field that starts like an option would reach
    // the package as an option ("/ERASE:ALL", "-it"); a document path
    // begins with a drive, a folder name or '\'.
    if (holds_blank_inside(number))
        return kNumberHoldsBlank;
    if (std::strchr(number, '"') != nullptr)
        return kNumberHoldsQuote;
    if (starts_like_option(number))
        return kNumberIsOption;
    if (holds_blank_inside(doc))
        return kDocumentHoldsBlank;
    if (std::strchr(doc, '"') != nullptr)
        return kDocumentHoldsQuote;
    if (starts_like_option(doc))
        return kDocumentIsOption;
    return kFieldsOk;
}

const char *caller_field_reason(CallerFieldVerdict verdict)
{
    switch (verdict) {
    case kNumberHoldsBlank: return "its fax number holds a blank or a tab";
    case kNumberIsOption: return "its fax number begins with '/' or '-'";
    case kNumberHoldsQuote: return "its fax number holds '\"'";
    case kDocumentHoldsBlank: return "its document path holds a blank or a tab";
    case kDocumentHoldsQuote: return "its document path holds '\"'";
    case kDocumentIsOption: return "its document path begins with '/' or '-'";
    case kFieldsOk: break;
    }
    return "";
}
