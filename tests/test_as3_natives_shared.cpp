// The natives that the class tables share among many members: the refusals and what they leave behind,
// the empty native, and the constant and field getters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "as3_test_classes.h"
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "swf_as3vm_registry.h"

AS3_FINALIZER(as3_BitmapData_finalize);

namespace {

// A result slot holding a marker that no native writes, so "untouched" can be seen.
const As3Value kMarker = as3_from_small_int(12345);

class As3SharedNativesTest : public As3VmTest {
protected:
    // Calls a native with this as receiver and no arguments into a marked result slot.
    As3Value call(As3NativeFunction native, As3Value self = AS3_UNDEFINED) {
        argv[0] = self;
        result = kMarker;
        As3NativeCall c;
        std::memset(&c, 0, sizeof c);
        c.vm = vm;
        c.result = &result;
        c.argc = 0;
        c.argv = argv;
        return native(&c);
    }

    // The class name of the pending error.
    std::string pending_error() { return vm->pending_exception ? as3_test_error_name(vm->pending_exception) : "(none)"; }

    // A trait object of kind 35 whose class claims instance_size bytes of native data.
    As3Value object_with_payload(uint16_t instance_size) {
        owner = As3Class();
        owner.instance_size = instance_size;
        std::memset(&traits, 0, sizeof traits);
        traits.owner = &owner;
        As3Value o = as3vm_new_trait_object(vm, AS3_KIND_OBJECT, 9, 0, nullptr);
        as3_trait_object(o)->traits = &traits;
        return o;
    }

    As3Value argv[4] = {};
    As3Value result = 0;
    As3Class owner = As3Class();
    As3Traits traits;
};

TEST_F(As3SharedNativesTest, RefusalsRaiseTheirErrorAndLeaveTheResultUntouched) {
    struct Case {
        As3NativeFunction native;
        const char *error;
    } cases[] = {
        {as3_native_unsupported, "IllegalOperationError"},
        {as3_native_type_error, "TypeError"},
    };
    for (const Case &k : cases) {
        vm->pending_exception = 0;
        As3Value returned = call(k.native, as3_from_small_int(1));
        EXPECT_EQ(returned, (As3Value)AS3_NONE);
        EXPECT_EQ(result, kMarker);
        EXPECT_EQ(pending_error(), k.error);
    }
}

TEST_F(As3SharedNativesTest, TheEmptyNativeStoresNothingAndRaisesNothing) {
    call(as3_native_no_op, AS3_NULL);
    EXPECT_EQ(result, kMarker);
    EXPECT_EQ(vm->pending_exception, 0u);
}

TEST_F(As3SharedNativesTest, ConstantGettersAnswerTheirIntWhateverTheReceiver) {
    for (As3Value self : {AS3_UNDEFINED, AS3_NULL, as3_from_small_int(9)}) {
        EXPECT_EQ(call(as3_native_return_zero, self), as3_from_small_int(0));
        EXPECT_EQ(result, as3_from_small_int(0));
        EXPECT_EQ(call(as3_get_int_one, self), as3_from_small_int(1));
        EXPECT_EQ(result, as3_from_small_int(1));
    }
    EXPECT_EQ(vm->pending_exception, 0u);
}

TEST_F(As3SharedNativesTest, DisplaySizeGettersAnswerThePlayersDisplay) {
    player->display_width = 1280;
    player->display_height = 720;
    EXPECT_EQ(call(as3_get_display_width), as3_from_small_int(1280));
    EXPECT_EQ(call(as3_get_display_height), as3_from_small_int(720));
}

TEST_F(As3SharedNativesTest, TheIntFieldGetterReadsTheSecondPayloadWord) {
    As3Value o = object_with_payload(56);
    int32_t word0 = 111, word1 = -7;
    std::memcpy((uint8_t *)as3_to_object(o) + 40, &word0, 4);
    std::memcpy((uint8_t *)as3_to_object(o) + 48, &word1, 4);
    EXPECT_EQ(call(as3_get_i32_field2, o), as3_from_small_int(-7));
    EXPECT_EQ(vm->pending_exception, 0u);
}

TEST_F(As3SharedNativesTest, TheIntFieldGetterRefusesReceiversWithoutThatField) {
    As3Value small = object_with_payload(48);
    for (As3Value self : {small, as3_from_small_int(3), AS3_NULL, AS3_UNDEFINED}) {
        vm->pending_exception = 0;
        call(as3_get_i32_field2, self);
        EXPECT_EQ(result, kMarker);
        EXPECT_EQ(pending_error(), "TypeError");
    }
}

// A finaliser handed an object that is not of its class releases nothing.
TEST_F(As3SharedNativesTest, FinalisersLeaveObjectsOfOtherClassesAlone) {
    As3Value o = object_with_payload(56);
    as3_BitmapData_finalize(vm, o);
    EXPECT_EQ(vm->pending_exception, 0u);
}

}  // namespace
