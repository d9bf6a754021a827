## include stands only at the outermost level: inside braces the error says so.
write "before"
if (1) {
    include "inc1.cl"
}
