// A fixture for the flash classes' natives: the player's stage and root nodes, objects made through the
// new operation and held on the temporary-root stack (so they survive collections in stress mode),
// listener functions that write what they hear into a log, and small builders of display trees.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

class As3EventTest : public As3NativeTest {
public:
    void SetUp() override;
    void TearDown() override;

    // Objects held for the whole test, by index.
    size_t hold(As3Value v);
    As3Value at(size_t i) const { return held_base[i]; }
    Arg held(size_t i) const;
    // A new instance through the new operation (the constructors run), held; index.
    size_t make(const char *class_name, std::vector<Arg> args = {});
    // Calls a native like call() and holds its result (none when it raised: the error is then cleared).
    size_t keep(As3NativeFunction native, Arg self, std::vector<Arg> args = {});
    // The display node of a held display object.
    DisplayNode *node(size_t i) const;
    // A new Sprite appended to the parent's children (the stage node when parent is -1: the root).
    size_t sprite_under(size_t parent);
    size_t sprite_under_root();
    void add_child(DisplayNode *parent, DisplayNode *child);

    // Listener n (0 to 7): one function object per n, made once and held. Each call appends
    // "<letter>:<currentTarget's name>:<phase>" to the log and runs the hook of n when one is set.
    Arg listener(int n);
    std::vector<std::string> log;
    std::function<void(As3NativeCall *)> hooks[8];
    // The log's name of a value: "o<index>" for held objects, "stage", "null", "?" otherwise.
    std::string name_of(As3Value v);

    // addEventListener and removeEventListener on a held object.
    Outcome add(size_t object, const char *type, int n, bool capture = false, int priority = 0, bool weak = false);
    Outcome remove(size_t object, const char *type, int n, bool capture = false);
    Outcome has(size_t object, const char *type);
    // The stage object, held.
    size_t stage();

    // Allocation evidence: nursery bytes handed out plus minor collections (stress mode collects at every
    // allocation), so that equal marks mean nothing was allocated in between.
    uint64_t allocation_mark() const;

    static As3EventTest *current;
    As3Value *held_base = nullptr;
    std::map<int, size_t> listener_index;
    int64_t stage_index = -1;
};
