// Helpers for the suites of names and property tables: a VM whose name tables and public namespace exist,
// and short ways to intern ASCII texts and make namespaces and QNames.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_props.h"

inline std::u16string as3_u16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string as3_ascii(const As3InternedString *s) {
    std::string out;
    for (uint32_t i = 0; i < as3_interned_length(s); i++) out += (char)as3_interned_units(s)[i];
    return out;
}

// Brings the names up when VM creation has not done it yet: both tables, the interned empty string and
// the public namespace.
inline void as3_test_names_ready(As3Vm *vm) {
    if (!vm->intern_table.slots) as3vm_names_init(vm);
    if (!vm->public_namespace)
        vm->public_namespace = as3vm_find_namespace(vm, AS3_NS_PUBLIC, as3vm_intern_string(vm, 0, nullptr, 1));
}

// Namespace sets laid out as the ABC loader makes them (count, then the namespace pointers); they live as
// long as the maker.
struct As3TestSets {
    std::vector<std::vector<uint64_t>> storage;
    As3NamespaceSet *make(std::initializer_list<As3Namespace *> list) {
        storage.emplace_back(1 + list.size() + 1, 0);
        uint64_t *words = storage.back().data();
        As3NamespaceSet *set = (As3NamespaceSet *)words;
        set->count = (uint32_t)list.size();
        size_t i = 1;
        for (As3Namespace *n : list) words[i++] = (uint64_t)(uintptr_t)n;
        return set;
    }
};

class As3NamesTest : public As3VmTest {
protected:
    void SetUp() override {
        As3VmTest::SetUp();
        if (vm) as3_test_names_ready(vm);
    }

    As3InternedString *intern(const std::string &text, int add = 1) {
        std::u16string u = as3_u16(text);
        return as3vm_intern_string(vm, (int32_t)u.size(), (const lumo_char16 *)u.data(), add);
    }
    As3Namespace *ns(uint32_t kind, const std::string &uri) { return as3vm_find_namespace(vm, kind, intern(uri)); }
    As3Namespace *pub() { return vm->public_namespace; }
    As3QName *qname(const std::string &name, As3Namespace *space, int add = 1) {
        return as3vm_find_qname(vm, intern(name), space, add);
    }
    As3QName *qname(const std::string &name) { return qname(name, pub()); }
};
