/*
 * Lets event tests address VM objects by index and record which listeners ran. Values go into
 * root-stack slots counted from held_base, and a test passes an index back through held, which
 * reads the slot only while a call is being built. Listeners are plain natives that reach the
 * running fixture through the static current pointer, so one may run only between SetUp and
 * TearDown. They append to the log, naming objects by the same slot indices.
 */
#include "as3_event_test.h"

#include <cstring>

#include "as3vm_interp.h"
#include "swf_as3vm_builtins.h"

AS3_NATIVE(as3_EventDispatcher_addEventListener);
AS3_NATIVE(as3_EventDispatcher_removeEventListener);
AS3_NATIVE(as3_EventDispatcher_hasEventListener);

As3EventTest *As3EventTest::current = nullptr;

namespace {

// Each N is a native of its own, so the letter and hook index need no data in the function object.
// Listener 2 called for held object 5 in phase 3 logs "C:o5:3"; an argument that is not an event
// logs just "C".
template <int N>
As3Value logging_listener(As3NativeCall *call) {
    As3EventTest *t = As3EventTest::current;
    As3Vm *vm = call->vm;
    As3Value event = call->argc >= 1 ? call->argv[1] : AS3_UNDEFINED;
    std::string entry(1, (char)('A' + N));
    if (lumo_event_of(vm, event)) {
        As3EventObject *e = (As3EventObject *)as3_to_object(event);
        entry += ":" + t->name_of(as3vm_load_slot(vm, event, AS3_EVENT_SLOT_CURRENT_TARGET)) + ":" +
                 std::to_string(e->payload.event_phase);
    }
    // The entry goes in before the hook runs, so whatever a hook dispatches itself is logged after
    // the listener that caused it.
    t->log.push_back(entry);
    if (t->hooks[N]) t->hooks[N](call);
    return *call->result = AS3_UNDEFINED;
}

const As3NativeFunction k_listeners[8] = {logging_listener<0>, logging_listener<1>, logging_listener<2>,
                                          logging_listener<3>, logging_listener<4>, logging_listener<5>,
                                          logging_listener<6>, logging_listener<7>};

}  // namespace

void As3EventTest::SetUp() {
    As3NativeTest::SetUp();
    current = this;
    lumo_init_display_nodes(player);
    // Taken last, so anything the setup left on the root stack lies below index 0.
    held_base = vm->root_top;
}

void As3EventTest::TearDown() {
    // The held slots are dropped first, so they no longer root anything when the listener calls
    // below run.
    vm->root_top = held_base;
    lumo_purge_dead_listeners(vm);
    lumo_free_all_listeners(vm);
    current = nullptr;
    As3NativeTest::TearDown();
}

size_t As3EventTest::hold(As3Value v) {
    as3vm_root_push(vm, v);
    return (size_t)(vm->root_top - 1 - held_base);
}

// Captures the slot, not the value: a collection may move the object and update the slot before
// the call is built.
Arg As3EventTest::held(size_t i) const {
    As3Value *base = held_base;
    return Arg(std::function<As3Value(As3Vm *)>([base, i](As3Vm *) { return base[i]; }));
}

size_t As3EventTest::make(const char *class_name, std::vector<Arg> args) {
    As3Class *c = cls(class_name);
    EXPECT_NE(c, nullptr) << class_name;
    // The result slot is reserved below argv, so resetting root_top to argv drops the arguments
    // but leaves this slot held.
    size_t index = hold(AS3_UNDEFINED);
    As3Value *argv = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    for (Arg &a : args) {
        As3Value v = a.make(vm);
        as3vm_root_push(vm, v);
    }
    As3Value made = AS3_NONE;
    as3vm_construct(vm, &made, c->class_object, argv, (uint32_t)args.size());
    EXPECT_EQ(vm->pending_exception, 0u) << "constructing " << class_name;
    vm->pending_exception = 0;
    vm->root_top = argv;
    held_base[index] = made;
    return index;
}

size_t As3EventTest::keep(As3NativeFunction native, Arg self, std::vector<Arg> args) {
    size_t index = hold(AS3_UNDEFINED);
    As3Value *argv = vm->root_top;
    as3vm_root_push(vm, self.make(vm));
    for (Arg &a : args) {
        As3Value v = a.make(vm);
        as3vm_root_push(vm, v);
    }
    As3Method record;
    memset(&record, 0, sizeof record);
    record.entry = native;
    As3Value result = AS3_UNDEFINED;
    As3NativeCall c = {vm, &result, (uint32_t)args.size(), argv, &record, 0};
    native(&c);
    if (vm->pending_exception) result = AS3_NONE;
    vm->pending_exception = 0;
    vm->root_top = argv;
    held_base[index] = result;
    return index;
}

DisplayNode *As3EventTest::node(size_t i) const {
    As3Value v = at(i);
    return as3_is_object(v) ? as3vm_dispatcher_node(as3_to_object(v)) : nullptr;
}

void As3EventTest::add_child(DisplayNode *parent, DisplayNode *child) {
    EXPECT_TRUE(lumo_add_child_at(player, parent, -1, child));
}

size_t As3EventTest::sprite_under(size_t parent) {
    size_t s = make("Sprite");
    add_child(node(parent), node(s));
    return s;
}

size_t As3EventTest::sprite_under_root() {
    size_t s = make("Sprite");
    add_child(&player->root_node, node(s));
    return s;
}

Arg As3EventTest::listener(int n) {
    auto found = listener_index.find(n);
    size_t index;
    if (found == listener_index.end()) {
        // Cached because removal has to pass the same function object that was added. n must be 0
        // to 7; it indexes k_listeners unchecked.
        index = hold(lumo_new_function(vm, as3vm_new_native_method(vm, nullptr, k_listeners[n])));
        listener_index[n] = index;
    } else {
        index = found->second;
    }
    return held(index);
}

std::string As3EventTest::name_of(As3Value v) {
    if (v == AS3_NULL) return "null";
    // Tested before the scan, since the stage sits in a held slot too and would otherwise be named
    // "o<index>". Until stage() has been called, the stage has no name of its own.
    if (stage_index >= 0 && v == at((size_t)stage_index)) return "stage";
    // Compares words by identity and takes the lowest match, so an object held twice gets its
    // first index. The scan runs to root_top and so also covers slots pushed by a call in
    // progress.
    for (As3Value *p = held_base; p < vm->root_top; p++)
        if (*p == v) return "o" + std::to_string(p - held_base);
    return "?";
}

// listener(n) is evaluated before call pushes its arguments, so a newly made function lands below
// argv and stays held afterwards.
Outcome As3EventTest::add(size_t object, const char *type, int n, bool capture, int priority, bool weak) {
    return call(as3_EventDispatcher_addEventListener, held(object),
                {Arg(type), listener(n), Arg(capture ? AS3_TRUE : AS3_FALSE), Arg(priority),
                 Arg(weak ? AS3_TRUE : AS3_FALSE)});
}

Outcome As3EventTest::remove(size_t object, const char *type, int n, bool capture) {
    return call(as3_EventDispatcher_removeEventListener, held(object),
                {Arg(type), listener(n), Arg(capture ? AS3_TRUE : AS3_FALSE)});
}

Outcome As3EventTest::has(size_t object, const char *type) {
    return call(as3_EventDispatcher_hasEventListener, held(object), {Arg(type)});
}

size_t As3EventTest::stage() {
    if (stage_index < 0) stage_index = (int64_t)hold(as3vm_get_stage_object(vm));
    return (size_t)stage_index;
}

uint64_t As3EventTest::allocation_mark() const {
    // The collection count sits above bit 40: 3 collections and 256 bytes give (3 << 40) + 256. A
    // collection therefore changes the mark even if the bump offset comes out the same.
    return (uint64_t)(vm->gc.nursery_bump - vm->gc.nursery_start) + ((uint64_t)vm->gc.minor_collections << 40);
}
