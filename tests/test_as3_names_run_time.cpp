// Names made at run time from script Strings: freed by the collector once nothing holds them, kept while a
// String, a value, a table key, a closure, the error context or a temporary name list does, made again
// from the same text afterwards; permanent names (the built-in classes', ABC blocks', the host's) never
// freed, and a run-time name made permanent in place; the write barriers of marking for names; the intern
// table's freed places; and a long churn of distinct keys, which must not grow the tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "abc_support.h"
#include "as3_test_names.h"
#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_error.h"
#include "as3vm_native.h"
#include "lumo_alloc.h"

namespace {

As3Value native_noop(As3NativeCall *call) { return *call->result = AS3_UNDEFINED; }

class As3RunTimeNames : public As3NamesTest {
protected:
    void SetUp() override {
        As3NamesTest::SetUp();
        if (vm) key_string = strong(AS3_UNDEFINED);
    }

public:
    As3TestSets sets;
    // The String of the last key made, held (code that uses a run-time name keeps its String where the
    // collector sees it, as the interpreter keeps it on the operand stack).
    As3Value *key_string = nullptr;

    // A new String of the text (young: it moves whenever anything is allocated).
    As3Value string(const std::string &text) { return lumo_new_string_utf8(vm, text.data(), (int32_t)text.size()); }
    // The run-time name interned from a String, which the String then holds (it shares the name's text).
    As3InternedString *run_time_name(As3Value s) { return as3vm_intern_string_object(vm, s, AS3_INTERN_RUN_TIME); }
    // The name of a new String of the text, interned as asked, the String held in key_string.
    As3InternedString *key(const std::string &text, int32_t mode = AS3_INTERN_RUN_TIME) {
        *key_string = string(text);
        return as3vm_intern_string_object(vm, *key_string, mode);
    }
    As3InternedString *permanent(const std::string &text) { return intern(text, AS3_INTERN_PERMANENT); }
    // The name the intern table holds for the text now, or null.
    As3InternedString *found(const std::string &text) { return intern(text, AS3_INTERN_FIND); }
    As3Namespace *public_ns() { return pub(); }
    As3QName *public_qname(As3InternedString *name) { return as3vm_find_qname(vm, name, pub(), 1); }
    As3Value *strong(As3Value v) { return as3vm_handle_alloc(vm, v, 0); }

    // A full collection, or incremental steps until two cycles begun after the call have finalized and
    // swept (the first may have reached an object before it was dropped).
    void collect(bool incremental) {
        if (!incremental) {
            lumo_gc_collect_full(vm);
            return;
        }
        uint32_t target = vm->gc.marking_cycles + 2;
        for (int i = 0; i < 200000 && (vm->gc.marking_cycles < target || vm->gc.sweep_position); i++)
            lumo_gc_collect(vm);
        ASSERT_GE(vm->gc.marking_cycles, target);
    }

    // An object holding a table with a key of the name's public QName (weak keys when asked).
    As3Value object_keyed_by(As3InternedString *name, bool weak_keys, As3Value value = as3_from_small_int(7)) {
        As3Value o = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
        as3vm_root_push(vm, o);
        as3vm_object_copy_table(vm, o, 8);
        if (weak_keys) as3_table(as3_trait_object(vm->root_top[-1])->table)->weak_link = 1;
        EXPECT_EQ(as3vm_set_property(vm, vm->root_top[-1], (As3Value)(uintptr_t)public_qname(name), value, 0), 1);
        return as3vm_root_pop(vm);
    }
    As3Value property(As3Value object, As3InternedString *name) {
        return as3vm_get_property_value(vm, object, (As3Value)(uintptr_t)public_qname(name));
    }
};

// ---------------------------------------------------------------------------------------------------------
// What holds a run-time name

// A way of holding a name, made from the String that interned it (held in *s, young: it moves whenever
// anything is allocated) and the name: answers the handle that keeps the holder (null when none); release
// undoes the rest, when there is more than the handle.
struct Holder {
    const char *what;
    std::function<As3Value *(As3RunTimeNames *t, As3Vm *vm, As3Value *s, As3InternedString *name)> hold;
    std::function<void(As3Vm *vm)> release;
};

const std::vector<Holder> &holders() {
    static const std::vector<Holder> table = {
        {"nothing", [](As3RunTimeNames *, As3Vm *, As3Value *, As3InternedString *) -> As3Value * { return nullptr; },
         nullptr},
        {"the String that shares its text",
         [](As3RunTimeNames *t, As3Vm *, As3Value *s, As3InternedString *) { return t->strong(*s); }, nullptr},
        {"its record as a String value",
         [](As3RunTimeNames *t, As3Vm *, As3Value *, As3InternedString *name) {
             return t->strong(as3_interned_value(name));
         },
         nullptr},
        {"a key of an object's table",
         [](As3RunTimeNames *t, As3Vm *, As3Value *, As3InternedString *name) {
             return t->strong(t->object_keyed_by(name, false));
         },
         nullptr},
        {"a key of a table with weak keys (String keys are kept)",
         [](As3RunTimeNames *t, As3Vm *, As3Value *, As3InternedString *name) {
             return t->strong(t->object_keyed_by(name, true));
         },
         nullptr},
        {"a key that a growing table copied",
         [](As3RunTimeNames *t, As3Vm *vm, As3Value *, As3InternedString *name) {
             As3Value *o = t->strong(t->object_keyed_by(name, false));
             for (int i = 0; i < 40; i++) {
                 As3QName *q = t->public_qname(t->permanent("permanent_key_" + std::to_string(i)));
                 as3vm_set_property(vm, *o, (As3Value)(uintptr_t)q, as3_from_small_int(i), 0);
             }
             return o;
         },
         nullptr},
        {"an element of an Array",
         [](As3RunTimeNames *t, As3Vm *vm, As3Value *, As3InternedString *name) {
             As3Value a = lumo_new_array_with_capacity(vm, 1, 1);
             As3ValueArray *s = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(a))->storage);
             lumo_gc_store(vm, &s->header, &as3_array_values(s)[0], as3_interned_value(name));
             return t->strong(a);
         },
         nullptr},
        {"a method closure bound to it",
         [](As3RunTimeNames *t, As3Vm *vm, As3Value *, As3InternedString *name) {
             As3Method *m = as3vm_new_native_method(vm, nullptr, native_noop);
             return t->strong(lumo_new_method_closure(vm, as3_interned_value(name), m));
         },
         nullptr},
        {"a function's captured scope",
         [](As3RunTimeNames *t, As3Vm *vm, As3Value *s, As3InternedString *) {
             As3Value chain = lumo_new_array_storage(vm, 1, 1);
             As3ValueArray *c = (As3ValueArray *)as3_to_object(chain);
             lumo_gc_store(vm, &c->header, &as3_array_values(c)[0], *s);
             as3vm_root_push(vm, chain);
             As3Value f = lumo_new_function(vm, as3vm_new_native_method(vm, nullptr, native_noop));
             As3Function *fn = (As3Function *)as3_to_object(f);
             lumo_gc_store(vm, &fn->head.header, &fn->scope, as3vm_root_pop(vm));
             return t->strong(f);
         },
         nullptr},
        {"the error context",
         [](As3RunTimeNames *, As3Vm *vm, As3Value *, As3InternedString *name) -> As3Value * {
             as3vm_set_error_context(vm, as3_interned_name(name), "missing ");
             as3vm_error_context_raised(vm);  // the reported name stays until the next raise
             return nullptr;
         },
         [](As3Vm *vm) { as3vm_error_context_raised(vm); }},
        {"a temporary name list",
         [](As3RunTimeNames *t, As3Vm *vm, As3Value *, As3InternedString *name) -> As3Value * {
             As3Namespace *other = as3vm_find_namespace(vm, AS3_NS_PUBLIC, t->permanent("pkg.other"));
             uint64_t set = (uint64_t)(uintptr_t)t->sets.make({t->public_ns(), other}) + 1;
             EXPECT_EQ(as3vm_resolve_name(vm, name, set, 1) & 3, 1u) << "a list of two QNames";
             return nullptr;
         },
         [](As3Vm *vm) {
             as3vm_release_temp_names(vm, vm->last_temp_names, UINTPTR_MAX);
             vm->last_temp_names = 0;
         }},
    };
    return table;
}

TEST_F(As3RunTimeNames, EachHolderKeepsANameUntilItLetsGoAndThenTheNameGoes) {
    int32_t names = vm->intern_table.count;
    int n = 0;
    for (bool incremental : {false, true}) {
        for (const Holder &h : holders()) {
            SCOPED_TRACE(std::string(h.what) + (incremental ? ", incremental steps" : ", full collections"));
            std::string text = "made_" + std::to_string(n++);
            As3InternedString *name = key(text);
            ASSERT_NE(name, nullptr);
            EXPECT_TRUE(as3_name_is_run_time(name));
            As3Value *handle = h.hold(this, vm, key_string, name);
            *key_string = AS3_UNDEFINED;  // the String lets go: what holds the name now is the holder alone
            bool held = handle != nullptr || h.release != nullptr;
            collect(incremental);
            EXPECT_EQ(found(text), held ? name : nullptr);
            EXPECT_EQ(as3_test_heap_fault(vm), "");
            if (handle) as3vm_handle_release(vm, handle);
            if (h.release) h.release(vm);
            collect(incremental);
            EXPECT_EQ(found(text), nullptr);
            EXPECT_EQ(as3_test_heap_fault(vm), "");
        }
    }
    // What is left are the permanent names the holders made.
    EXPECT_EQ(vm->name_pool.names, 0);
    EXPECT_EQ(vm->intern_table.count, names + 41);
}

TEST_F(As3RunTimeNames, AFreedNameMadeAgainLeadsToWhatItsTextNames) {
    As3Value *o = strong(lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    As3Value *other = strong(lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    auto set = [&](As3Value *object, const char *text, int32_t value) {
        As3InternedString *name = key(text);
        ASSERT_EQ(as3vm_set_property(vm, *object, (As3Value)(uintptr_t)public_qname(name), as3_from_small_int(value), 0), 1);
        *key_string = AS3_UNDEFINED;
    };
    // What a script's o[text] reads: the text looked up without adding (undefined when no name exists).
    auto get = [&](As3Value *object, const char *text) -> As3Value {
        As3InternedString *name = key(text, AS3_INTERN_FIND);
        As3Value v = name ? property(*object, name) : (As3Value)AS3_UNDEFINED;
        *key_string = AS3_UNDEFINED;
        return v;
    };
    set(o, "key7", 1);
    As3InternedString *first = found("key7");
    lumo_gc_collect_full(vm);
    // The key holds the name: a new String of the text leads to it and to the property.
    EXPECT_EQ(found("key7"), first);
    EXPECT_EQ(get(o, "key7"), as3_from_small_int(1));
    EXPECT_EQ(first->qname_cache, (uint64_t)(uintptr_t)public_qname(first));

    // Deleted, the name has no holder left and goes; reading by the text finds nothing, and adds nothing.
    EXPECT_EQ(as3vm_delete_property(vm, *o, (As3Value)(uintptr_t)public_qname(first)), 1);
    lumo_gc_collect_full(vm);
    EXPECT_EQ(found("key7"), nullptr);
    EXPECT_EQ(get(o, "key7"), AS3_UNDEFINED);
    EXPECT_EQ(found("key7"), nullptr);

    // Made again: a new record with no QName used as a key yet, and the property reachable under the text.
    set(o, "key7", 2);
    As3InternedString *again = found("key7");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(as3_name_is_run_time(again));
    EXPECT_EQ(get(o, "key7"), as3_from_small_int(2));
    EXPECT_EQ(get(other, "key7"), AS3_UNDEFINED);
    set(other, "key7", 3);
    lumo_gc_collect_full(vm);
    EXPECT_EQ(get(o, "key7"), as3_from_small_int(2));
    EXPECT_EQ(get(other, "key7"), as3_from_small_int(3));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// ---------------------------------------------------------------------------------------------------------
// Permanent names

TEST_F(As3RunTimeNames, PermanentNamesStayAndARunTimeNameCanBecomeOne) {
    // The built-in classes' names are permanent; asking for a run-time name of their text gives them.
    As3InternedString *object_name = found("Object");
    ASSERT_NE(object_name, nullptr);
    EXPECT_FALSE(as3_name_is_run_time(object_name));
    EXPECT_EQ(object_name->header.gc, AS3_GC_PERMANENT);
    EXPECT_EQ(run_time_name(string("Object")), object_name);

    // A host name: permanent, and it keeps its text after collections with nothing else holding it.
    LumoName host = LumoPlayerCreateFastNameUTF8(player, "hostName", -1);
    ASSERT_NE(host, 0u);
    As3InternedString *host_name = as3_name_interned((As3Value)host);
    EXPECT_FALSE(as3_name_is_run_time(host_name));

    // A run-time name made permanent by a later permanent interning of its text: the same record, which
    // then stays with its QNames.
    As3Value s = string("pinnedLater");
    As3InternedString *pinned = run_time_name(s);
    As3QName *q = public_qname(pinned);
    EXPECT_TRUE(as3_name_is_run_time(pinned));
    EXPECT_EQ(permanent("pinnedLater"), pinned);
    EXPECT_FALSE(as3_name_is_run_time(pinned));
    // The host's names and the loader's go the same way: a fast name of a run-time name's text pins it.
    As3InternedString *by_host = run_time_name(string("pinnedByHost"));
    EXPECT_EQ(as3_name_interned((As3Value)LumoPlayerCreateFastNameUTF8(player, "pinnedByHost", -1)), by_host);
    EXPECT_FALSE(as3_name_is_run_time(by_host));
    // A String value of a run-time name that a permanent interning reaches through the String pins it too.
    As3InternedString *by_value = run_time_name(string("pinnedByValue"));
    EXPECT_EQ(as3vm_intern_value_string(vm, as3_interned_value(by_value)), as3_interned_value(by_value));
    EXPECT_FALSE(as3_name_is_run_time(by_value));

    for (bool incremental : {false, true}) collect(incremental);
    EXPECT_EQ(found("Object"), object_name);
    EXPECT_EQ(found("hostName"), host_name);
    EXPECT_EQ(found("pinnedLater"), pinned);
    EXPECT_EQ(public_qname(pinned), q);
    EXPECT_EQ(found("pinnedByHost"), by_host);
    EXPECT_EQ(found("pinnedByValue"), by_value);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// An ABC block's names are permanent; a block whose constants hold the text of a run-time name makes that
// name permanent (the same record), as the host's names do.
using As3RunTimeNamesAndBlocks = AbcTest;

TEST_F(As3RunTimeNamesAndBlocks, ABlocksNamesArePermanentAndPinAScriptsNameOfTheirText) {
    As3Value *s = as3vm_handle_alloc(vm, lumo_new_string_utf8(vm, "sharedText", 10), 0);
    As3InternedString *made = as3vm_intern_string_object(vm, *s, AS3_INTERN_RUN_TIME);
    ASSERT_TRUE(as3_name_is_run_time(made));
    abc::Block b;
    uint32_t shared = b.string("sharedText"), own = b.string("blockOnlyText");
    AbcLoad r = load(b.bytes());
    ASSERT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(r.file->strings[shared], made);
    EXPECT_FALSE(as3_name_is_run_time(made));
    As3InternedString *block_only = r.file->strings[own];
    EXPECT_FALSE(as3_name_is_run_time(block_only));
    as3vm_handle_release(vm, s);
    lumo_gc_collect_full(vm);
    lumo_gc_collect_full(vm);
    const lumo_char16 shared_text[] = {'s', 'h', 'a', 'r', 'e', 'd', 'T', 'e', 'x', 't'};
    EXPECT_EQ(as3vm_intern_string(vm, 10, shared_text, AS3_INTERN_FIND), made);
    EXPECT_EQ(as3vm_intern_string(vm, (int32_t)as3_interned_length(block_only), as3_interned_units(block_only),
                                  AS3_INTERN_FIND),
              block_only);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(As3RunTimeNames, APermanentStringOrTableTakesOnlyPermanentNames) {
    // A permanent String (as the VM's constant texts are) is never marked: it cannot hold a run-time name.
    static As3String constant;
    as3vm_make_constant_string(vm, &constant, "constantText");
    As3InternedString *made = as3vm_intern_string_object(vm, as3_from_object(&constant), AS3_INTERN_RUN_TIME);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(as3_name_is_run_time(made));
    EXPECT_EQ(constant.chars, made->chars);
    // Nor can it share the text of a run-time name that a lookup finds: that name becomes permanent.
    static As3String other;
    as3vm_make_constant_string(vm, &other, "foundText");
    As3InternedString *name = run_time_name(string("foundText"));
    EXPECT_EQ(as3vm_intern_string_object(vm, as3_from_object(&other), AS3_INTERN_FIND), name);
    EXPECT_FALSE(as3_name_is_run_time(name));

    // A run-time name put as a key into a permanent table (which marking never walks) becomes permanent.
    // Permanent objects live in the player's arena.
    As3ValueArray *table = (As3ValueArray *)lumo_arena_alloc_aligned_tagged(
        vm->player, vm->player, sizeof(As3Value) * (4 + 16), 8, LUMO_MEM_AS3_CONSTANT_ARRAY);
    memset(table, 0, sizeof(As3Value) * (4 + 16));
    table->header.kind = AS3_KIND_VALUE_ARRAY;
    table->header.gc = AS3_GC_PERMANENT;
    table->header.count = 16;
    for (uint32_t i = 0; i < 16; i += 2) {
        as3_array_values(table)[i] = AS3_NONE;
        as3_array_values(table)[i + 1] = AS3_UNDEFINED;
    }
    As3Value *holder = strong(lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    as3_trait_object(*holder)->table = as3_from_object(table);
    As3InternedString *in_table = key("inAPermanentTable");
    ASSERT_EQ(as3vm_table_put_name(vm, *holder, public_qname(in_table), as3_from_small_int(1)), 1);
    EXPECT_EQ(as3_trait_object(*holder)->table, as3_from_object(table));
    EXPECT_FALSE(as3_name_is_run_time(in_table));
    *key_string = AS3_UNDEFINED;
    lumo_gc_collect_full(vm);
    EXPECT_EQ(found("constantText"), made);
    EXPECT_EQ(found("foundText"), name);
    EXPECT_EQ(found("inAPermanentTable"), in_table);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// ---------------------------------------------------------------------------------------------------------
// Marking while names are made and stored, and the collector's pace

// These cases set up the collector's state themselves.
class As3RunTimeNamesMarking : public As3RunTimeNames {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 0;
        return o;
    }
};

// Begins a cycle and marks the object (and all it holds) black, as marking that reached it would.
void blacken(As3Vm *vm, As3Value object) {
    lumo_gc_collect_full(vm);
    lumo_gc_begin_cycle(vm);
    lumo_gc_mark_value(vm, object);
    lumo_gc_mark_step(vm, 1 << 20);
    ASSERT_EQ(as3_to_object(object)->gc & AS3_GC_BLACK, AS3_GC_BLACK);
}

// Steps until the marking under way finalizes and its sweep ends.
void finish_cycle(As3Vm *vm) {
    uint32_t cycles = vm->gc.marking_cycles;
    for (int i = 0; i < 200000 && (vm->gc.marking_cycles == cycles || vm->gc.sweep_position); i++) lumo_gc_incremental(vm);
    ASSERT_GT(vm->gc.marking_cycles, cycles);
}

TEST_F(As3RunTimeNamesMarking, AKeyStoredIntoABlackTableShadesItsName) {
    As3Value *o = strong(lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    as3vm_object_copy_table(vm, *o, 8);
    lumo_gc_collect_full(vm);  // the object and its table old
    blacken(vm, *o);
    ASSERT_EQ(as3_to_object(as3_trait_object(*o)->table)->gc & AS3_GC_BLACK, AS3_GC_BLACK);
    // The key's name is made now and held by nothing but the black table: a key's store passes no write
    // barrier, so the table's store shades it.
    As3InternedString *name = run_time_name(string("storedWhileMarking"));
    ASSERT_EQ(as3vm_set_property(vm, *o, (As3Value)(uintptr_t)public_qname(name), as3_from_small_int(5), 0), 1);
    EXPECT_TRUE(lumo_gc_is_marked(vm, &name->header));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    finish_cycle(vm);
    EXPECT_EQ(found("storedWhileMarking"), name);
    EXPECT_EQ(property(*o, name), as3_from_small_int(5));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(As3RunTimeNamesMarking, ABlackStringThatTakesANamesTextShadesIt) {
    As3Value *s = strong(string("sharedWhileMarking"));
    lumo_gc_collect_full(vm);  // the String old
    blacken(vm, *s);
    // Interning switches the black String to the new name's text: the store passes the write barrier.
    As3InternedString *name = run_time_name(*s);
    EXPECT_TRUE(lumo_gc_is_marked(vm, &name->text.header));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    finish_cycle(vm);
    EXPECT_EQ(found("sharedWhileMarking"), name);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(As3RunTimeNamesMarking, ATableCopiedWhileMarkingIsScannedForItsKeysWhenPromoted) {
    // An old object whose old table holds the only key of a name, white as a cycle begins.
    As3Value *o;
    {
        As3Value *mark = vm->root_top;
        as3vm_root_push(vm, string("copiedWhileMarking"));
        o = strong(object_keyed_by(run_time_name(vm->root_top[-1]), false));
        vm->root_top = mark;
    }
    std::vector<As3QName *> more;
    for (int i = 0; i < 8; i++) more.push_back(public_qname(permanent("more_key_" + std::to_string(i))));
    lumo_gc_collect_full(vm);
    lumo_gc_begin_cycle(vm);
    // Growing the table copies its pairs into a young table (a key's copy passes no barrier), and the old
    // table is garbage; the minor collection promotes the copy while marking runs: it must stay grey so
    // that marking reads its keys.
    As3Value first = as3_trait_object(*o)->table;
    for (As3QName *q : more) as3vm_set_property(vm, *o, (As3Value)(uintptr_t)q, as3_from_small_int(1), 0);
    ASSERT_NE(as3_trait_object(*o)->table, first) << "the table was copied";
    lumo_gc_tenure(vm);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    finish_cycle(vm);
    As3InternedString *name = found("copiedWhileMarking");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(property(*o, name), as3_from_small_int(7));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// A table with don't-enumerate flags (a prototype's, whose "constructor" is one) copied while marking runs:
// the copy's flag block is allocated after the copy, and a minor collection there promotes the still empty
// copy black (it holds no key of a run-time name yet). The keys it then takes pass no write barrier: their
// names must be shaded all the same, or the name is freed while the table holds its key.
TEST_F(As3RunTimeNamesMarking, ATableCopyPromotedBlackBeforeItTakesTheKeysShadesTheirNames) {
    As3Value *o;
    As3QName *q;
    {
        As3Value *mark = vm->root_top;
        as3vm_root_push(vm, string("copiedWithFlags"));
        As3InternedString *name = run_time_name(vm->root_top[-1]);
        q = public_qname(name);
        o = strong(object_keyed_by(name, false));
        vm->root_top = mark;
    }
    ASSERT_EQ(as3vm_dyntable_set_dontenum(vm, *o, q), 1);
    lumo_gc_collect_full(vm);
    lumo_gc_begin_cycle(vm);
    // Every allocation collects, and the steps do no marking: the test holds marking where it is.
    As3GcTuning tuning = vm->gc.tuning;
    vm->gc.tuning.step_words = 0;
    vm->gc.tuning.per_alloc_word = 0.0f;
    lumo_gc_set_stress(vm, 1);
    As3Value first = as3_trait_object(*o)->table;
    as3vm_object_copy_table(vm, *o, 16);
    lumo_gc_set_stress(vm, 0);
    vm->gc.tuning = tuning;
    As3PropertyTable *copy = as3_table(as3_trait_object(*o)->table);
    ASSERT_NE(as3_from_object(copy), first) << "the table was copied";
    ASSERT_EQ(copy->header.gc & AS3_GC_BLACK, AS3_GC_BLACK) << "the copy was promoted black";
    EXPECT_TRUE(lumo_gc_is_marked(vm, &q->name->header));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    finish_cycle(vm);
    As3InternedString *name = found("copiedWithFlags");
    ASSERT_EQ(name, q->name) << "the name the table holds is gone";
    EXPECT_EQ(property(*o, name), as3_from_small_int(7));
    EXPECT_FALSE(as3vm_property_is_enumerable(*o, q));
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// ---------------------------------------------------------------------------------------------------------
// The intern table

TEST_F(As3RunTimeNames, FreedPlacesAreTakenAgainAndAnOversizedTableShrinks) {
    int32_t capacity = vm->intern_table.capacity, count = vm->intern_table.count;
    // Enough run-time names to double the table four times, none held (with collection suspended meanwhile).
    std::vector<std::string> texts;
    lumo_gc_set_suspended(vm, 1);
    for (int i = 0; vm->intern_table.capacity < 16 * capacity; i++) {
        texts.push_back("churned_" + std::to_string(i));
        run_time_name(string(texts.back()));
    }
    lumo_gc_set_suspended(vm, 0);
    int32_t grown = vm->intern_table.capacity;
    lumo_gc_collect_full(vm);
    EXPECT_EQ(vm->intern_table.count, count);
    EXPECT_EQ(vm->name_pool.names, 0);
    EXPECT_EQ(vm->intern_table.deleted, (int32_t)texts.size());
    EXPECT_EQ(vm->intern_table.capacity, grown);
    for (const std::string &t : texts) ASSERT_EQ(found(t), nullptr) << t;
    // A new name takes a freed place on its way, or an empty one; the first to take an empty one while the
    // names fill less than an eighth of the limit rebuilds the table without the freed places, at the
    // capacity its names need.
    for (int i = 0; vm->intern_table.deleted && i < 1000; i++) permanent("kept_" + std::to_string(i));
    EXPECT_EQ(vm->intern_table.deleted, 0);
    EXPECT_LE(vm->intern_table.capacity, 2 * capacity);
    EXPECT_LE(2 * vm->intern_table.count, vm->intern_table.grow_limit);
    for (int i = 0; found("kept_" + std::to_string(i)); i++) EXPECT_FALSE(as3_name_is_run_time(found("kept_" + std::to_string(i))));
    EXPECT_NE(found("Object"), nullptr);
    EXPECT_NE(found("prototype"), nullptr);
    // Without freed places the table doubles as before, at three quarters.
    int32_t before = vm->intern_table.capacity;
    for (int i = 0; vm->intern_table.count < vm->intern_table.grow_limit; i++) permanent("more_" + std::to_string(i));
    EXPECT_EQ(vm->intern_table.capacity, before);
    permanent("one_more");
    EXPECT_EQ(vm->intern_table.capacity, 2 * before);
}

// Distinct keys through an object, a hundred alive, collected only as allocation paces the collector: the
// names' memory brings marking on, so the tables stay small. Each key's String is kept on the root stack
// while its name is used, as the interpreter keeps it on the operand stack.
TEST_F(As3RunTimeNamesMarking, AChurnOfDistinctKeysKeepsTheNameTablesSmall) {
    As3Value *o = strong(lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    int32_t most = 0;              // run-time names at most at once
    int32_t widest[2] = {0, 0};    // the table's capacity at most, in the first and the second half
    uint32_t cycles = vm->gc.marking_cycles;
    for (int i = 0; i < 60000; i++) {
        As3Value *mark = vm->root_top;
        if (i >= 100) {
            as3vm_root_push(vm, string("churn" + std::to_string(i - 100)));
            As3InternedString *old = as3vm_intern_string_object(vm, vm->root_top[-1], AS3_INTERN_FIND);
            ASSERT_NE(old, nullptr) << i;
            ASSERT_EQ(property(*o, old), as3_from_small_int(i - 100)) << i;
            ASSERT_EQ(as3vm_delete_property(vm, *o, (As3Value)(uintptr_t)public_qname(old)), 1);
        }
        as3vm_root_push(vm, string("churn" + std::to_string(i)));
        As3InternedString *name = run_time_name(vm->root_top[-1]);
        ASSERT_EQ(as3vm_set_property(vm, *o, (As3Value)(uintptr_t)public_qname(name), as3_from_small_int(i), 0), 1);
        vm->root_top = mark;
        most = std::max(most, vm->name_pool.names);
        widest[i >= 30000] = std::max(widest[i >= 30000], vm->intern_table.capacity);
    }
    EXPECT_GT(vm->gc.marking_cycles, cycles + 2);
    EXPECT_LT(most, 20000) << "names held at once";
    // The table grows no further once the collector keeps pace: its capacity follows the names alive.
    EXPECT_LE(widest[1], widest[0]);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

}  // namespace
