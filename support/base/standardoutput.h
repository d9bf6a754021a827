// The end of a program whose output went nowhere: a listing written to a full disk or to /dev/full
// is a failed run, not a successful one.
#pragma once

// Arranges that when the program ends through exit or a return from main, its standard output is
// flushed; when that, or any earlier write to it, failed, the program prints "<program>: error
// writing standard output" (with the reason when known) on standard error and ends with status 1.
// It also ignores SIGXFSZ, so that a write past the file size limit fails (EFBIG) and is reported
// as any failed write is. Called once, first thing in main.
void CheckStandardOutputAtExit();
