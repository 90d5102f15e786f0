// Bytecode format: the opcode, core-function, operator and keyword tables.
#pragma once

// Checks the opcode tables against each other; 0 when they agree.
int verifyOpcodeTables();
