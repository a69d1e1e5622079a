/*
 * Assembles, loads and calls one bytecode method that adds two constants.
 */
#include "as3_interp_support.h"

using namespace abc;

TEST_F(As3InterpTest, Smoke) {
    Block b;
    Code c;
    c.op(op::pushbyte, 2).op(op::pushbyte, 3).op(op::add).op(op::returnvalue);
    uint32_t m = fn(b, c);
    load_ok(b);
    As3Outcome o = call(m);
    EXPECT_EQ(o.error, "");
    // The result is compared as text.
    EXPECT_EQ(o.value, "5");
}
