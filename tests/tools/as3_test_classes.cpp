/*
 * Builds classes for a running VM out of trait lists. The slot, method and hidden makers each
 * return a zeroed spec with a few fields filled in, and as3_test_define_class wraps such specs in
 * two descriptions, has the VM lay them out, then makes the class object and sets the scope
 * chains. as3_test_core_classes sends a table of built-in classes through that same path, bases
 * first. The names made here are public QNames, so the VM's public namespace must exist
 * beforehand. The text helpers turn strings and raised errors back into plain text for comparison.
 */
#include "as3_test_classes.h"

#include <cstring>
#include <string>

#include "lumo_alloc.h"

As3QName *as3_test_qname(As3Vm *vm, const char *text) {
    // Each char widens to one UTF-16 unit with no UTF-8 decoding, so only ASCII text gives the
    // intended name.
    std::u16string u(text, text + std::strlen(text));
    As3InternedString *s = as3vm_intern_string(vm, (int32_t)u.size(), (const lumo_char16 *)u.data(), 1);
    return as3vm_find_qname(vm, s, vm->public_namespace, 1);
}

As3Value as3_test_string(As3Vm *vm, const char *text) { return lumo_new_string_utf8z(vm, text); }

std::string as3_test_text(As3Value string) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    std::string out;
    for (int32_t i = 0; i < length; i++) out += units[i] < 128 ? (char)units[i] : '?';
    return out;
}

std::string as3_test_error_name(As3Value error) {
    // A raised String is tested first; the class lookup below would give the name of its class
    // instead of its text.
    if (as3_is_object(error) && as3_kind_of(error) == AS3_KIND_STRING) return as3_test_text(error);
    As3Class *cls = as3vm_class_of_object(error);
    if (!cls || !cls->qname) return "(not an error)";
    return as3_test_text(as3_interned_value(cls->qname->name));
}

As3TraitSpec as3_test_slot(As3Vm *vm, const char *name, As3Class *type, As3Value value, uint32_t id, bool constant) {
    As3TraitSpec s;
    std::memset(&s, 0, sizeof s);
    s.qname = as3_test_qname(vm, name);
    s.id = id;
    s.kind = constant ? AS3_TRAIT_NATIVE_CONST : AS3_TRAIT_NATIVE_VARIABLE;
    s.type_class = type;
    s.value = value;
    return s;
}

As3TraitSpec as3_test_method(As3Vm *vm, const char *name, As3NativeFunction native, uint32_t kind) {
    As3TraitSpec s;
    std::memset(&s, 0, sizeof s);
    s.qname = as3_test_qname(vm, name);
    s.kind = (uint8_t)kind;
    // Reads the name from the QName set above, so that assignment has to come first.
    s.method = as3vm_new_native_method(vm, s.qname->name, native);
    return s;
}

As3TraitSpec as3_test_hidden(uint32_t id) {
    As3TraitSpec s;
    std::memset(&s, 0, sizeof s);
    s.id = id;
    s.kind = AS3_TRAIT_HIDDEN;
    return s;
}

As3Class *as3_test_define_class(As3Vm *vm, const char *name, As3Class *base, std::vector<As3TraitSpec> instance,
                                std::vector<As3TraitSpec> statics, const As3TestClassOptions &options) {
    As3Class *cls = (As3Class *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, sizeof(As3Class), 8, LUMO_MEM_AS3_CLASS_STRUCT);
    // Arena memory is not constructed, so clearing it is what makes the fields left unset, such as
    // interfaces and interface_count, null or 0.
    std::memset(cls, 0, sizeof *cls);
    cls->qname = as3_test_qname(vm, name);
    cls->base = base;
    cls->instance_size = options.instance_size;
    cls->native_constructor = options.constructor;
    if (!options.interfaces.empty()) {
        // The list is copied to the arena because the vector in options may be gone while the
        // class lives on.
        cls->interfaces = (As3Class **)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, sizeof(As3Class *) * options.interfaces.size(), 8,
                                                                     LUMO_MEM_AS3_CLASS_INTERFACES_LIST);
        for (size_t i = 0; i < options.interfaces.size(); i++) cls->interfaces[i] = options.interfaces[i];
        cls->interface_count = (uint16_t)options.interfaces.size();
    }
    // Both descriptions point into the by-value vectors, so they hold good only until this
    // function returns.
    As3InstanceDescription inst;
    std::memset(&inst, 0, sizeof inst);
    inst.flags = options.instance_flags;
    inst.count = (uint32_t)instance.size();
    inst.traits = instance.data();
    As3ClassDescription stat;
    std::memset(&stat, 0, sizeof stat);
    stat.count = (uint32_t)statics.size();
    stat.traits = statics.data();
    As3ClassBuilder builder = {&stat, &inst};
    // Entered first, as registration does: the registry's classes are collector roots.
    uint32_t entry = vm->registry_count;
    if (entry < AS3_REGISTRY_CAPACITY) vm->registry[vm->registry_count++] = {name, cls->qname, cls};
    if (!as3vm_init_class(nullptr, vm, cls, &builder)) {
        // Puts the count back to its value before the entry, so a refused class does not stay
        // registered: 5 became 6 and is 5 again.
        if (entry < AS3_REGISTRY_CAPACITY) vm->registry_count = entry;
        return nullptr;
    }
    lumo_new_class_object(vm, cls);
    As3Value chain = vm->empty_tables[AS3_EMPTY_TABLE_CHAINS];
    cls->class_traits->scope_chain = chain;
    cls->instance_traits->scope_chain = chain;
    return cls;
}

void as3_test_core_classes(As3Vm *vm) {
    // Object stands for the whole set: once its slot is filled, nothing is made.
    if (vm->core_classes[AS3_CORE_OBJECT]) return;
    uint32_t state = vm->registry_build_state;
    vm->registry_build_state = AS3_BUILD_CORE;
    vm->method_namespace = vm->public_namespace;
    // Rows are in dependency order, since a base is looked up in core_classes when its row is
    // reached: Function must precede MethodClosure. A base of ~0u means none. Date's 48 bytes are
    // the 40-byte head plus 8.
    struct Core {
        uint32_t which;
        const char *name;
        uint32_t base;
        uint8_t type_code;
        uint16_t size;
    } cores[] = {
        {AS3_CORE_OBJECT, "Object", ~0u, AS3_KIND_OBJECT, 0},
        {AS3_CORE_CLASS, "Class", AS3_CORE_OBJECT, AS3_KIND_CLASS_OBJECT, 0},
        {AS3_CORE_NUMBER, "Number", AS3_CORE_OBJECT, AS3_KIND_NUMBER, 0},
        {AS3_CORE_INT, "int", AS3_CORE_OBJECT, AS3_KIND_INT, 0},
        {AS3_CORE_UINT, "uint", AS3_CORE_OBJECT, AS3_KIND_UINT, 0},
        {AS3_CORE_BOOLEAN, "Boolean", AS3_CORE_OBJECT, AS3_KIND_BOOLEAN, 0},
        {AS3_CORE_FUNCTION, "Function", AS3_CORE_OBJECT, AS3_KIND_FUNCTION, 0},
        {AS3_CORE_METHOD_CLOSURE, "MethodClosure", AS3_CORE_FUNCTION, AS3_KIND_METHOD_CLOSURE, 0},
        {AS3_CORE_STRING, "String", AS3_CORE_OBJECT, AS3_KIND_STRING, 0},
        {AS3_CORE_ARRAY, "Array", AS3_CORE_OBJECT, AS3_KIND_ARRAY, 0},
        {AS3_CORE_VECTOR, "Vector", AS3_CORE_OBJECT, AS3_KIND_ARRAY, 0},
        {AS3_CORE_DATE, "Date", AS3_CORE_OBJECT, AS3_KIND_OBJECT, 48},
        {AS3_CORE_NAMESPACE, "Namespace", AS3_CORE_OBJECT, AS3_KIND_NAMESPACE, 0},
    };
    for (const Core &c : cores) {
        As3TestClassOptions o;
        o.instance_size = c.size;
        As3Class *cls = as3_test_define_class(vm, c.name, c.base == ~0u ? nullptr : vm->core_classes[c.base], {}, {}, o);
        cls->type_code = c.type_code;
        // Stored at once, because later rows read their base from here.
        vm->core_classes[c.which] = cls;
    }
    // Restores the state found on entry, except that 0 becomes AS3_BUILD_DONE.
    vm->registry_build_state = state ? state : AS3_BUILD_DONE;
}
