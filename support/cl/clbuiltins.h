// The builtin commands of the command language and the `when` statement, which clinit registers.
#pragma once

// Registers the builtins in their order, adds their help topic and installs the `when` statement.
void clinitbuiltins();
