/*
 * Holds the text expected from dlstubtext(true) for the same imports and export, where each stub
 * uses its entry's index and ends with gcall.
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
__asm { ld importSymbols+0; dup; ldnl 1; stl 1; ldnl 2; gcall; }
}
#pragma QV_naked_function(a)
void a(void) {
__asm { ld importSymbols+1; dup; ldnl 1; stl 1; ldnl 2; gcall; }
}
void e(void);
static dl_sym exportSymbols[] = {
{ "e", 0, &e }
};
dl_sym_list _QV_exportSymbols = {sizeof(exportSymbols)/sizeof(dl_sym), exportSymbols};
