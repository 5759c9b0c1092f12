// The table of the eight fax packages and their command lines.
#include "faxpost/packages.h"

namespace {

const char *const kQuickLinkDirect[] = {
    ".BMP", ".CAP", ".CUT", ".DCX", ".IMG", ".MAC", ".PCL", ".TIF", ".TXT", nullptr,
};

const char *const kMultiExpressDirect[] = {
    ".PCX", ".EPC", ".TXT", ".TIF", ".FAX", nullptr,
};

} // namespace

const Package kPackages[kPackageCount] = {
    // zfax is told the document, then the number, after its send command.
    {"ZFAX v2.xx", {{"zfax", "1 %s %s", nullptr}, {}}, nullptr, nullptr},
    {"ZFAX v3.xx", {{"zfax", "sf %s %s", nullptr}, {}}, nullptr, nullptr},
    {"BitFax", {{"bitfax", "-f%s -p%s", nullptr}, {}}, nullptr, nullptr},
    // Files the converter reads as they are, and everything else, which it
    // is told (/x) to run through its own translation.
    {"QuickLink II",
     {{"convert", "%s /s /n", "%s /x /s /n"}, {"qld001", "3 /F:%s.qfx /FN:%s", nullptr}, {}},
     "%s.qfx", kQuickLinkDirect},
    // This converter names its output by the base name with no extension.
    {"The Complete PC FAX",
     {{"convert", "/ft /p11 %s", nullptr}, {"ccomsend", "%s %s", nullptr}, {}},
     "%s", nullptr},
    {"FaxTalk Plus",
     {{"convert", "%s /e /n", nullptr}, {"sendafax", "%s.001 %s", nullptr}, {}},
     "%s.001", nullptr},
    // The number comes before the document; -it asks the package to import
    // a file it cannot send as it is.
    {"MultiExpressFAX", {{"sendfax", "%s %s", "-it %s %s"}, {}}, nullptr, kMultiExpressDirect},
    // bgfax is started twice: once to set itself up, once to send.
    {"BGFAX v1.3x",
     {{"makefax", "%s %s.OUT", nullptr}, {"bgfax", "/INIT", nullptr},
      {"bgfax", "/SEND:14400 %s.OUT %s", nullptr}, {}},
     "%s.OUT", nullptr},
};

const Package *package_of(int16_t type)
{
    return type >= 0 && type < kPackageCount ? &kPackages[type] : nullptr;
}
