// Host value access over assembled scripts: a global whose script initialiser throws is reported and
// cleared, so that the next host call meets no stale exception; a class defined by a script is found by
// name and its static members read and written by path; a host store into the global object reaches
// scripts whose lookups of the name were cached.
#include <gtest/gtest.h>

#include "as3_interp_support.h"
#include "as3vm_host.h"
#include "lumo_player.h"

namespace {

using namespace abc;

class As3HostScripts : public As3InterpTest {
protected:
    // A block whose one script defines the class "name" (static slot "count" = 7 set by its initializer),
    // or throws "boom" first when broken.
    void load_script_class(const char *name, bool broken) {
        Block b;
        uint32_t qname = b.public_qname(name), object = b.public_qname("Object"), count = b.public_qname("count");
        Instance i;
        i.name = qname;
        i.super_name = object;
        i.flags = ClassSealed;
        Code ctor;
        ctor.op(op::getlocal_0).op(op::constructsuper, 0).op(op::returnvoid);
        i.iinit = b.method_with_body(ctor, 1, 1, 0, 0);
        Code cinit;
        cinit.op(op::getlocal_0).op(op::pushbyte, 7).op(op::setproperty, count).op(op::returnvoid);
        uint32_t index = b.klass(i, {b.method_with_body(cinit, 2, 1, 0, 1), {Trait::slot(count)}});
        Code init;
        init.op(op::getlocal_0).op(op::pushscope);
        if (broken) init.op(op::pushstring, b.string("boom")).op(op::throw_);
        init.op(op::getscopeobject, 0).op(op::getlex, object).op(op::newclass, index).op(op::initproperty, qname);
        init.op(op::returnvoid);
        b.script(b.method_with_body(init, 4, 1, 0, 2), {Trait::klass(qname, index)});
        load_ok(b);
    }
};

TEST_F(As3HostScripts, AGlobalWhoseScriptThrowsIsReportedAndCleared) {
    load_script_class("Broken", true);
    log->clear();
    EXPECT_EQ(LumoValueRefGetGlobal(player, "Broken"), nullptr);
    ASSERT_EQ(log->count(LUMO_WARNING_UNCAUGHT), 1u);
    EXPECT_EQ(vm->pending_exception, 0u) << "the next host call starts clean";
    EXPECT_EQ(LumoDebugGetNumValueRef(player), 0u);
    log->clear();
    LumoValueRef math = LumoValueRefGetGlobal(player, "Math");
    EXPECT_NE(math, nullptr);
    EXPECT_EQ(log->size(), 0u);
    LumoValueRefFree(player, math);
}

TEST_F(As3HostScripts, AScriptClassIsFoundByNameAndItsStaticsGoThroughPaths) {
    load_script_class("Scored", false);
    LumoValueRef cls = LumoValueRefGetGlobal(player, "Scored");
    ASSERT_NE(cls, nullptr) << (log->size() ? log->last().text : "");
    LumoValuePath path;
    LumoValuePathFromRef(&path, player, cls);
    LumoDatatype type = 0;
    EXPECT_EQ(LumoValueGetTypeRS(&path, 0, nullptr, &type), 0);
    EXPECT_EQ(type, LUMO_TYPE_CLASS);
    int32_t count = 0;
    EXPECT_EQ(LumoValueGetS32RS(&path, 0, "count", &count), 0);
    EXPECT_EQ(count, 7) << "the class initializer ran";
    EXPECT_EQ(LumoValueSetS32RS(&path, 0, "count", 9), 1);
    EXPECT_EQ(LumoValueGetS32RS(&path, 0, "count", &count), 0);
    EXPECT_EQ(count, 9);
    LumoValueRefFree(player, cls);
}

TEST_F(As3HostScripts, AHostStoreIntoTheGlobalObjectReachesScriptsThatReadTheNameBefore) {
    Block b;
    uint32_t math = b.public_qname("Math");
    Code read;
    read.op(op::getlocal_0).op(op::pushscope).op(op::getlex, math).op(op::typeof_).op(op::returnvalue);
    uint32_t reader = fn(b, read);
    load_ok(b);
    EXPECT_EQ(call(reader).value, "object");
    EXPECT_EQ(call(reader).value, "object") << "the lookup is cached by now";
    LumoValueRef global = lumo_value_ref_make(player, vm->global_object, 0);
    ASSERT_NE(global, nullptr);
    LumoValuePath path;
    LumoValuePathFromRef(&path, player, global);
    ASSERT_EQ(LumoValueSetS32RS(&path, 0, "Math", 5), 1) << (log->size() ? log->last().text : "");
    EXPECT_EQ(call(reader).value, "number");
    LumoValueRefFree(player, global);
}

}  // namespace
