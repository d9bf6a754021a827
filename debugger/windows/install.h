// What the windows library gives the framework at start-up: the command window's layout, the
// routines the framework calls, and the managers of the window kinds built so far.
#pragma once

// Fills the framework's hooks. Called once when the windowed front end starts, before the command
// window is made; the managers go into the registry when it exists.
void InstallWindows();
