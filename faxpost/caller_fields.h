// The caller's fields of a fax request (document path and fax number) reach
// a package program inside its argument string, which the program splits
// into words at blanks and tabs. A caller must not be able to add words or
// options there: this is the one rule that decides which requests are
// handed to a package at all. The callout run and the set-up check both
// use it.
#pragma once

enum CallerFieldVerdict {
    kFieldsOk,             // may be handed on
    kNumberHoldsBlank,     // the fax number holds a blank or tab inside it
    kNumberHoldsQuote,     // the fax number holds '"'
    kNumberIsOption,       // the fax number begins with '/' or '-'
    kDocumentHoldsBlank,   // the document path holds a blank or tab inside it
    kDocumentHoldsQuote,   // the document path holds '"'
    kDocumentIsOption,     // the document path begins with '/' or '-'
};

// check_caller_fields: the verdict on one request. Leading blanks and tabs
// are allowed in both fields (the word split drops them); after the first
// other character neither field may hold a blank or a tab, neither may
// hold '"' anywhere, and neither field's first other character may be '/'
// or '-'. The fax number is judged first. Empty fields pass.
CallerFieldVerdict check_caller_fields(const char *doc, const char *number);

// caller_field_reason: why a request was refused, in words for the screen
// and the run record ("its fax number holds a blank or a tab"); "" for kFieldsOk.
const char *caller_field_reason(CallerFieldVerdict verdict);
