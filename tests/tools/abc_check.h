// A check of converted code that knows only the format: every instruction is an accepted opcode with
// the units its kinds give, every branch and switch distance lands on an instruction start inside the
// code, every constant index lies inside the constant table, the code ends with returnvoid, and every
// exception entry covers and targets instruction starts. For tests and the ABC fuzz harness.
#pragma once

#include <string>

struct As3MethodBody;

// "" when the body's converted code is well formed, else the first fault found.
std::string abc_check_converted(const As3MethodBody *body);

// True when the converted code only moves forward: every branch and switch target lies after its
// instruction and every handler after the range it covers, so that one run of the body ends. The ABC fuzz
// harness runs only such blocks (a loop is not a fault, but it would never end).
bool abc_runs_forward(const As3MethodBody *body);
