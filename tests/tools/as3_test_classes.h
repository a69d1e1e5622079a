// Classes for VM suites: a fixture that makes the core classes the VM relies on (Object, Class, Number,
// int, uint, Boolean, String, Function, MethodClosure, Array, Namespace, Date, Vector) through the class
// layout when creation has not registered them, and helpers that define classes from trait lists.
#pragma once

#include <vector>

#include "as3_test_vm.h"
#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_ops.h"
#include "as3vm_props.h"

// Trait specs by kind.
As3TraitSpec as3_test_slot(As3Vm *vm, const char *name, As3Class *type, As3Value value, uint32_t id = 0, bool constant = false);
As3TraitSpec as3_test_method(As3Vm *vm, const char *name, As3NativeFunction native, uint32_t kind = AS3_TRAIT_NATIVE_METHOD);
As3TraitSpec as3_test_hidden(uint32_t id);

struct As3TestClassOptions {
    uint8_t instance_flags = 0;   // AS3_INSTANCE_*
    uint16_t instance_size = 0;   // bytes with the 40-byte head
    As3NativeFunction constructor = nullptr;
    std::vector<As3Class *> interfaces;
};

// Lays out a class over base (its class object made, scope chains set, entered in the registry); null
// when the layout refused it.
As3Class *as3_test_define_class(As3Vm *vm, const char *name, As3Class *base, std::vector<As3TraitSpec> instance,
                                std::vector<As3TraitSpec> statics = {}, const As3TestClassOptions &options = {});

// Makes the core classes unless creation already did.
void as3_test_core_classes(As3Vm *vm);

// A public QName of an ASCII text.
As3QName *as3_test_qname(As3Vm *vm, const char *text);
// A String value of an ASCII text.
As3Value as3_test_string(As3Vm *vm, const char *text);
std::string as3_test_text(As3Value string);
// What a raised built-in error is: the name of its class (an error object), or its text (a String).
std::string as3_test_error_name(As3Value error);

class As3ClassTest : public As3VmTest {
protected:
    void SetUp() override {
        As3VmTest::SetUp();
        if (vm) as3_test_core_classes(vm);
    }
    As3Class *core(uint32_t which) { return vm->core_classes[which]; }
};
