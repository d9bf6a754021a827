/*
 * Holds the text expected from dlstubtext(false) for imports a and b and export e: each stub uses
 * its entry's index, newest import first, and ends with jab.
 */
#include "dl.h"
static dl_sym importSymbols[] = {
{ "b", 0, 0 },
{ "a", 0, 0 }
};
dl_sym_list _QV_importSymbols = {sizeof(importSymbols)/sizeof(dl_sym), importSymbols};
#pragma QV_naked_function(b)
void b(void);
#pragma QV_translate(b,"B")
void b(void) {
__asm { stl 1; ld importSymbols+0; dup; ldnl 1; rev; ldnl 2; jab; }
}
#pragma QV_naked_function(a)
void a(void) {
__asm { stl 1; ld importSymbols+1; dup; ldnl 1; rev; ldnl 2; jab; }
}
void e(void);
static dl_sym exportSymbols[] = {
{ "e", 0, &e }
};
dl_sym_list _QV_exportSymbols = {sizeof(exportSymbols)/sizeof(dl_sym), exportSymbols};
