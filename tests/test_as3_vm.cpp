// The VM record at creation: well-known strings and common names, leaks on destruction and on failed
// creation; and the collector repairs that creation and the class layer rely on (permanent objects,
// logged slots of large arrays, finaliser safe points, the poisoned nursery, the none name).
#include <cstring>
#include <string>
#include <vector>

#include "as3_test_classes.h"
#include "lumo_alloc.h"
#include "as3vm_error.h"
#include "as3vm_globals.h"
#include "as3vm_host.h"
#include "lumo_asan.h"
#include "lumo_frame.h"

namespace {

// Shared by the leak tests below and filled through collect_leak. It outlives each test, so every
// test empties it before making a VM; otherwise one test's leaks would be reported again by the
// next.
std::vector<std::string> g_leaks;
void collect_leak(const LumoLeakResult *leak) { g_leaks.push_back(leak->file ? leak->file : "?"); }

class As3CreateTest : public As3VmTest {};

TEST_F(As3CreateTest, WellKnownStringsCarryTheirCodes) {
    struct Row {
        uint32_t code;
        const char *text;
    } rows[] = {{1, "activate"}, {3, "enterFrame"}, {55, "textInput"}, {62, "none"}, {88, ""},
                {112, "showAll"}, {113, "Error"}, {121, "VerifyError"}, {122, "EOFError"}, {131, "outer"}};
    for (const Row &r : rows) {
        As3Value v = vm->well_known_strings[r.code];
        ASSERT_TRUE(as3_is_object(v)) << r.code;
        EXPECT_EQ(as3_test_text(v), r.text) << r.code;
        // Each code is checked both ways: the table slot gives the text, and the string object
        // itself carries the code back. A string that was interned without its code would pass the
        // text check and fail here.
        EXPECT_EQ(as3_interned_code((As3InternedString *)as3_to_object(v)), r.code);
        // The range constructor widens each char to one UTF-16 unit, which is right only while the
        // texts in the table are ASCII. Interning must then return the very object in the table,
        // not an equal copy.
        std::u16string u(r.text, r.text + std::strlen(r.text));
        EXPECT_EQ(as3vm_intern_string(vm, (int32_t)u.size(), (const lumo_char16 *)u.data(), 0), (As3InternedString *)as3_to_object(v));
    }
    EXPECT_EQ(vm->well_known_strings[6], 0u) << "code 6 has no text";
    // The rows end at code 131. Slot 132 must stay zero, and the numbers handed out for further
    // event types start at 133.
    EXPECT_EQ(vm->well_known_strings[132], 0u);
    EXPECT_EQ(vm->next_event_type, 133);
    EXPECT_EQ(as3_test_text(as3_interned_value(vm->default_font_name)), "Times New Roman");
    As3QName *names[] = {vm->name_prototype, vm->name_to_string, vm->name_value_of, vm->name_constructor,
                         vm->name_clone, vm->name_undefined, vm->name_callee};
    const char *texts[] = {"prototype", "toString", "valueOf", "constructor", "clone", "undefined", "callee"};
    for (int i = 0; i < 7; i++) {
        ASSERT_NE(names[i], nullptr);
        EXPECT_EQ(names[i]->ns, vm->public_namespace);
        EXPECT_EQ(as3_test_text(as3_interned_value(names[i]->name)), texts[i]);
    }
    const char *typeof_texts[] = {"opaque", "undefined", "boolean", "number", "string", "function", "object"};
    for (int i = 0; i < 7; i++) EXPECT_EQ(as3_test_text(vm->typeof_texts[i]), typeof_texts[i]);
}

TEST(As3CreateLeaks, ACreatedAndDestroyedVmLeavesNothing) {
    LumoDebugSetLeakResultCallback(collect_leak);
    g_leaks.clear();
    // The second round repeats the whole life of the VM with the stress option on. The core
    // classes are built in both rounds, so the memory they take must be given back as well.
    for (int stress = 0; stress < 2; stress++) {
        As3TestVmOptions o;
        o.stress = stress;
        auto t = as3_test_vm_create(o);
        ASSERT_NE(t->vm, nullptr);
        as3_test_core_classes(t->vm);
        as3_test_vm_destroy(t.get());
        // The host is read after the VM is gone, so the destroy helper has to leave the host
        // alive; t releases it at the end of the round.
        EXPECT_EQ(t->host->live_blocks(), 0u);
    }
    std::string all;
    for (const std::string &l : g_leaks) all += l + " ";
    EXPECT_TRUE(g_leaks.empty()) << all;
}

TEST(As3CreateLeaks, CreationThatRunsOutOfMemoryRaises1001AndLeaksNothing) {
    LumoDebugSetLeakResultCallback(collect_leak);
    int failures = 0;
    // Each round moves the first failing request one further, until creation gets through. If
    // creation first succeeds at n = 41, the 40 rounds before it each failed at a different
    // request and failures is 40.
    for (int n = 1; n < 200; n++) {
        g_leaks.clear();
        CountingAllocator host;
        Lumo *player = lumo_create_record(host.table(), 0);
        ASSERT_NE(player, nullptr);
        player->valid = 1;
        // Set only after the player record exists, so the failure strikes inside as3vm_create and
        // not in the record's own allocation.
        host.fail_from(n);
        As3Vm *vm = nullptr;
        // When creation raises, the assignment never completes and vm stays null. The half-made VM
        // can then be reached only through player->vm, which is why the two branches below destroy
        // different pointers.
        LumoResult code = as3_test_catch(player, [&] { vm = as3vm_create(player, nullptr); });
        host.fail_from(0);
        if (code == 0) {
            ASSERT_NE(vm, nullptr);
            as3vm_destroy(vm);
        } else {
            EXPECT_EQ(code, LUMO_ERROR_OUT_OF_MEMORY) << n;
            failures++;
            // The player's destruction takes the half-made VM with it.
            if (player->vm) as3vm_destroy(player->vm);
        }
        lumo_destroy_record(player);
        EXPECT_EQ(host.live_blocks(), 0u) << "failing from request " << n;
        EXPECT_TRUE(g_leaks.empty()) << "failing from request " << n << ": " << (g_leaks.empty() ? "" : g_leaks[0]);
        if (code == 0) break;
    }
    EXPECT_GT(failures, 0);
}

TEST(As3CreateLeaks, AFixedOldHeapTooSmallForCreationRaises1001AndLeaksNothing) {
    LumoDebugSetLeakResultCallback(collect_leak);
    g_leaks.clear();
    As3TestVmOptions o;
    o.sizes.old_heap = 16384;  // a fixed old heap: it does not grow
    auto t = as3_test_vm_create(o);
    // The helper returns its record even when creation fails, with a null vm and the code in
    // create_error. The record still goes through the destroy helper, which must therefore accept
    // a null vm.
    EXPECT_EQ(t->vm, nullptr);
    EXPECT_EQ(t->create_error, LUMO_ERROR_OUT_OF_MEMORY);
    as3_test_vm_destroy(t.get());
    EXPECT_EQ(t->host->live_blocks(), 0u);
    EXPECT_TRUE(g_leaks.empty()) << (g_leaks.empty() ? "" : g_leaks[0]);
}

// ---- collector repairs ----

class As3RepairTest : public As3ClassTest {};

TEST_F(As3RepairTest, APermanentArrayKeepsATenuredObjectThroughFullCollections) {
    As3Value array = lumo_new_static_array(vm, 1, player);
    // The string starts out young and may move, so it is held by a handle across the collection
    // that makes it old. Storing it only then means the array is tested with an old value, not a
    // young one.
    As3Value *h = as3vm_handle_alloc(vm, as3_test_string(vm, "tenured"), 0);
    lumo_gc_collect(vm);
    ASSERT_TRUE(as3_to_object(*h)->gc & AS3_GC_OLD);
    As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
    lumo_gc_store(vm, &storage->header, &as3_array_values(storage)[0], *h);
    // From here the permanent array holds the only reference, so the text survives the two full
    // collections only if the array is treated as a root. The raw storage pointer stays usable
    // because permanent storage does not move.
    as3vm_handle_release(vm, h);
    EXPECT_TRUE(as3_to_object(array)->gc & AS3_GC_REMEMBERED) << "registered as a root when made";
    lumo_gc_collect_full(vm);
    lumo_gc_collect_full(vm);
    EXPECT_EQ(as3_test_text(as3_array_values(storage)[0]), "tenured");
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(As3RepairTest, LargeArraysLogTheSlotsWrittenInsteadOfTheWholeArray) {
    As3Value *h = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, 4096, 4096), 0);
    lumo_gc_collect(vm);
    As3ValueArray *a = (As3ValueArray *)as3_to_object(*h);
    ASSERT_TRUE(a->header.gc & AS3_GC_OLD);
    As3Value young = as3_test_string(vm, "young");
    // Making the string can run a collection, so the array pointer is read again from its handle.
    // Nothing is allocated between the string and the store, which keeps the bare value in young
    // valid.
    a = (As3ValueArray *)as3_to_object(*h);
    lumo_gc_store(vm, &a->header, &as3_array_values(a)[3000], young);
    EXPECT_FALSE(a->header.gc & AS3_GC_REMEMBERED);
    // One store into slot 3000 of 4096 must leave exactly one log entry. This also needs the
    // collection above to have left the log empty.
    EXPECT_EQ(vm->gc.slot_log_top - vm->gc.slot_log_start, 1);
    EXPECT_EQ(as3_test_heap_fault(vm), "") << "a logged slot counts as remembered";
    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.slot_log_top, vm->gc.slot_log_start);
    // The tenuring pass moves the string and rewrites the logged slot, so the value is taken from
    // the slot again; young still holds the old address. The array itself was already old and
    // stays where it is.
    As3Value moved = as3_array_values(a)[3000];
    EXPECT_TRUE(as3_to_object(moved)->gc & AS3_GC_OLD);
    EXPECT_EQ(as3_test_text(moved), "young");
    // Small arrays are still remembered whole.
    As3Value *small = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, 8, 8), 0);
    lumo_gc_collect(vm);
    As3ValueArray *s = (As3ValueArray *)as3_to_object(*small);
    lumo_gc_store(vm, &s->header, &as3_array_values(s)[1], as3_test_string(vm, "y"));
    s = (As3ValueArray *)as3_to_object(*small);
    EXPECT_TRUE(s->header.gc & AS3_GC_REMEMBERED);
    as3vm_handle_release(vm, h);
    as3vm_handle_release(vm, small);
}

uint32_t g_finalized;
void count_finalized(As3Vm *, As3Value) { g_finalized++; }

TEST_F(As3RepairTest, FinalisersQueuedByAllocationsRunAtTheSafePoint) {
    vm->gc.finalizer = count_finalized;
    g_finalized = 0;
    As3Class *cls = as3_test_define_class(vm, "TFinal", core(AS3_CORE_OBJECT), {});
    // The collector's hook and the class's hook both point at the same counter. The count is
    // expected to rise by one per dead object, so an object must not be reported through both.
    cls->native_finalizer = count_finalized;
    lumo_construct_instance(vm, cls);  // dies at once
    // The results are dropped at once and serve only to fill the nursery until a collection finds
    // the dead instance. The loop stops as soon as something is queued, and the limit of 2000
    // keeps a broken queue from hanging the test.
    for (int i = 0; i < 2000 && !vm->gc.finalizing; i++) lumo_new_array_storage(vm, 8, 0);
    ASSERT_NE(vm->gc.finalizing, nullptr) << "an allocation's collection queued the dead object";
    EXPECT_EQ(g_finalized, 0u) << "not inside the allocation";
    lumo_gc_safe_point(vm);
    EXPECT_EQ(g_finalized, 1u);
    // The tick's end and the end of a host call are such points.
    lumo_construct_instance(vm, cls);
    lumo_gc_tenure(vm);
    as3vm_host_safe_point(player);
    EXPECT_EQ(g_finalized, 2u);
    vm->gc.finalizer = nullptr;
}

// Reads the nursery's bytes past the sanitizer's poisoning, as a stale pointer of a plain build would.
LUMO_NO_ASAN uint64_t raw_word(const void *p) { return *(const volatile uint64_t *)p; }

TEST_F(As3RepairTest, TheEvacuatedNurseryIsPoisonedInCheckModes) {
    lumo_gc_set_checking(vm, 1);
    // No handle or root holds this string, so stale and old_place keep the address from before the
    // collection. That is the place the poison must cover.
    As3Value stale = as3_test_string(vm, "moves");
    As3ObjectHeader *old_place = as3_to_object(stale);
    ASSERT_TRUE(lumo_gc_is_young(vm, old_place));
    lumo_gc_tenure(vm);
    EXPECT_EQ(raw_word(old_place) & 0xFF, (uint64_t)AS3_GC_NURSERY_POISON) << "a stale pointer reads no object";
    // The second word must carry the object tag, so code that takes a slot from the stale object
    // tries to follow a pointer instead of quietly reading a number.
    EXPECT_TRUE(as3_is_object(raw_word((uint8_t *)old_place + 8))) << "and values that fault when followed";
}

TEST_F(As3RepairTest, TheNoneNameInATracedSlotIsNoReference) {
    As3Value *h = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, 2, 2), 0);
    As3ValueArray *a = (As3ValueArray *)as3_to_object(*h);
    // Slot 0 is written while the array is new and slot 1 after it has been through a collection,
    // so the store and the heap check meet the none name in both situations.
    lumo_gc_store(vm, &a->header, &as3_array_values(a)[0], AS3_NAME_NONE);
    lumo_gc_collect(vm);
    a = (As3ValueArray *)as3_to_object(*h);
    lumo_gc_store(vm, &a->header, &as3_array_values(a)[1], AS3_NAME_NONE);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_collect_full(vm);
    EXPECT_EQ(as3_array_values((As3ValueArray *)as3_to_object(*h))[0], (As3Value)AS3_NAME_NONE);
    as3vm_handle_release(vm, h);
}

}  // namespace

// ---- services over the classes ----

namespace {

class As3ServicesTest : public As3ClassTest {};

As3Value g_arg_seen;
As3Value record_arg(As3NativeCall *call) {
    // argc does not count argv[0], so the first argument is argv[1]. Zero records a call that came
    // without arguments.
    g_arg_seen = call->argc ? call->argv[1] : 0;
    return *call->result = AS3_UNDEFINED;
}
As3Value answer_7(As3NativeCall *call) { return *call->result = as3_from_small_int(7); }

TEST_F(As3ServicesTest, TopLevelCallsAndCallsByName) {
    As3Value *fn = as3vm_handle_alloc(vm, lumo_new_function(vm, as3vm_new_native_method(vm, nullptr, record_arg)), 0);
    EXPECT_EQ(as3vm_call_toplevel(vm, *fn), 1);
    EXPECT_EQ(g_arg_seen, vm->global_object) << "the global object is the one argument";
    as3vm_handle_release(vm, fn);
    // The instance pushed below lands in slot[0], where the collector can see it, and the call
    // takes its receiver from there. Putting root_top back to slot at the end drops it again.
    As3Value *slot = vm->root_top;
    As3Class *cls = as3_test_define_class(vm, "TCallee", core(AS3_CORE_OBJECT), {as3_test_method(vm, "clone", answer_7)});
    as3vm_root_push(vm, lumo_construct_instance(vm, cls));
    As3Value result = AS3_UNDEFINED;
    EXPECT_EQ(as3vm_call_property(vm, &result, (As3Value)(uintptr_t)vm->name_clone, slot, 0), 1);
    EXPECT_EQ(result, as3_from_small_int(7));
    // A failed call returns 0 and leaves its exception pending. The test clears it by hand before
    // the next call, so that each failure is seen on its own.
    EXPECT_EQ(as3vm_call_property(vm, &result, (As3Value)(uintptr_t)as3_test_qname(vm, "noSuchMethod"), slot, 0), 0);
    EXPECT_NE(vm->pending_exception, 0u);
    vm->pending_exception = 0;
    slot[0] = AS3_NULL;
    EXPECT_EQ(as3vm_call_property(vm, &result, (As3Value)(uintptr_t)vm->name_clone, slot, 0), 0);
    vm->pending_exception = 0;
    vm->root_top = slot;
}

// A getter the host reads is a run of its own, or, inside a run (a host callback's read), part of that
// run: the run's depth is back where it was afterwards and its clock is not started again.
TEST_F(As3ServicesTest, HostAccessRunsGettersAsARunOrWithinTheRunInProgress) {
    As3Class *cls = as3_test_define_class(vm, "THostGet", core(AS3_CORE_OBJECT), {as3_test_method(vm, "value", answer_7, AS3_TRAIT_NATIVE_GETTER)});
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_construct_instance(vm, cls));
    As3Value name = (As3Value)(uintptr_t)as3_test_qname(vm, "value");
    EXPECT_EQ(as3vm_get_property_for_host(vm, slot[0], name), as3_from_small_int(7));
    EXPECT_EQ(player->script_running, 0u) << "the bracket was closed";
    // A run in progress is imitated by hand with depth 1 and a deadline of 12345, a value that
    // restarting the clock would overwrite. Both are set back to zero before the last read.
    player->script_running = 1;
    vm->run_deadline = 12345;
    EXPECT_EQ(as3vm_get_property_for_host(vm, slot[0], name), as3_from_small_int(7)) << "nested in the run";
    EXPECT_EQ(player->script_running, 1u);
    EXPECT_EQ(vm->run_deadline, 12345u) << "the outer run's clock";
    vm->run_deadline = 0;
    player->script_running = 0;
    EXPECT_EQ(as3vm_get_property_for_host(vm, slot[0], (As3Value)(uintptr_t)as3_test_qname(vm, "absent")), AS3_UNDEFINED);
    vm->root_top = slot;
}

// The replacement constructor below is a lambda without captures, so it reports the class it was
// asked for through this global.
As3Class *g_constructed;
TEST_F(As3ServicesTest, TheRootMovieObjectUsesTheDocumentClassElseMovieClip) {
    As3Class *movie_clip = as3_test_define_class(vm, "MovieClip", core(AS3_CORE_OBJECT), {});
    As3Class *document = as3_test_define_class(vm, "TDocument", movie_clip, {});
    vm->well_known.movie_clip = movie_clip;
    // The construct entry is global to the program, not part of the VM. It is saved here and
    // restored at the end, or later tests would construct through the lambda.
    As3ConstructFunction saved = as3vm_construct_entry;
    as3vm_construct_entry = [](As3Vm *v, As3Value *r, As3Value callee, As3Value *, uint32_t) {
        g_constructed = as3vm_class_of_class_object(callee);
        *r = lumo_construct_instance(v, g_constructed);
    };
    EXPECT_EQ(as3vm_create_main_timeline(vm), 1);
    EXPECT_EQ(g_constructed, movie_clip);
    EXPECT_EQ(as3vm_class_of_object(vm->root_movie), movie_clip);
    // movie_clip stays set while the document class is added, so the second call shows that the
    // document class takes precedence and not merely that it is used when nothing else is there.
    vm->document_class = document;
    EXPECT_EQ(as3vm_create_main_timeline(vm), 1);
    EXPECT_EQ(g_constructed, document);
    as3vm_construct_entry = saved;
    vm->document_class = nullptr;
    vm->well_known.movie_clip = nullptr;
}

}  // namespace
