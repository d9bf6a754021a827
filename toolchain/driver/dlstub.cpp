// The dynamic-loading interface stub: the C source that defines the import and export tables of a
// dynamically loadable program and a calling stub for each imported function.
#include "toolchain/driver/driverinternal.h"

#include <cstdio>

namespace {

// The first snprintf writes nothing and returns the length; the second needs one byte more for the
// terminating NUL, which the last resize drops. A format with a single %s simply ignores the
// second argument.
std::string Format(const char *format, const std::string &a, const std::string &b = {}) {
    int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
    text.resize(static_cast<std::size_t>(n));
    return text;
}

} // namespace

std::string dlstubtext(bool c2or4) {
    if (importlist.empty() && exportlist.empty())
        return {};
    std::string text = "#include \"dl.h\"\n";
    if (importlist.empty()) {
        text += "dl_sym_list _QV_importSymbols = { 0, 0 };\n";
    } else {
        text += "static dl_sym importSymbols[] = {\n";
        // The position of a row matters: the stub written below for import i addresses
        // importSymbols+i. With two imports the first row ends in a comma and the last in a plain
        // line end.
        for (std::size_t i = 0; i < importlist.size(); ++i)
            text +=
                Format("{ \"%s\", 0, 0 }", importlist[i].symbol) + (i + 1 < importlist.size() ? ",\n" : "\n");
        text +=
            "};\ndl_sym_list _QV_importSymbols = {sizeof(importSymbols)/sizeof(dl_sym), importSymbols};\n";
        // Walks importlist in the same order as the table above, so that stub and row agree; the
        // third import gets the text importSymbols+2.
        for (std::size_t i = 0; i < importlist.size(); ++i) {
            const InterfaceSymbol &import = importlist[i];
            text += Format("#pragma QV_naked_function(%s)\n", import.symbol);
            if (import.translate) {
                text += Format("void %s(void);\n", import.symbol);
                text += Format("#pragma QV_translate(%s,\"%s\")\n", import.symbol, *import.translate);
            }
            text += Format("void %s(void) {\n", import.symbol);
            std::string index = std::to_string(i);
            text += c2or4
                        ? "__asm { ld importSymbols+" + index + "; dup; ldnl 1; stl 1; ldnl 2; gcall; }\n"
                        : "__asm { stl 1; ld importSymbols+" + index + "; dup; ldnl 1; rev; ldnl 2; jab; }\n";
            text += "}\n";
        }
    }
    // An empty list gets a zero count and a null pointer in place of an array, as standard C has
    // no array without elements.
    if (exportlist.empty()) {
        text += "dl_sym_list _QV_exportSymbols = { 0, 0 };\n";
    } else {
        // The declarations come before the table because its rows take the address of each
        // exported function, and C needs a name declared before its use.
        for (const InterfaceSymbol &e : exportlist) {
            text += Format("void %s(void);\n", e.symbol);
            if (e.translate)
                text += Format("#pragma QV_translate(%s,\"%s\")\n", e.symbol, *e.translate);
        }
        text += "static dl_sym exportSymbols[] = {\n";
        for (std::size_t i = 0; i < exportlist.size(); ++i)
            text += Format("{ \"%s\", 0, &%s }", exportlist[i].symbol, exportlist[i].symbol) +
                    (i + 1 < exportlist.size() ? ",\n" : "\n");
        text +=
            "};\ndl_sym_list _QV_exportSymbols = {sizeof(exportSymbols)/sizeof(dl_sym), exportSymbols};\n";
    }
    return text;
}
