#pragma once

// Tables of whole programs (columns "text" and "expected"): each adds its
// rows to the current data function of tst_interpreter.
namespace InterpreterRows {

void statementRows();
void nameRows();
void expressionRows();
void callRows();
void methodRows();

} // namespace InterpreterRows
