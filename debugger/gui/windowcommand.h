// The `window` command of the windowed front end.
#pragma once

// Enters `window` into the command language; the windowed front end calls it when it is made.
void InstallWindowCommand();
