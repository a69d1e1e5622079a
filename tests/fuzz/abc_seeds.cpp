// Writes the seed corpus of the ABC harness: blocks made by the ABC assembler (every constant kind, method
// infos with optional and rest parameters, traits of every kind, classes and scripts, bodies with branches,
// switches, handlers and every group of instructions, a document class whose code the harness plays, and
// body tables that leave its initializers without a body or with two), and the blocks of the haxe movies.
//   abc_fuzz_seeds OUT_DIR [MOVIE_DIR]
#include <cstdio>
#include <fstream>
#include <string>

#include "abc_writer.h"
#include "swf_blocks.h"

using namespace abc;

namespace {

// The stream is opened in binary mode so that no byte of a block is translated on the way out, and
// a file of the same name from an earlier run is replaced. The directory is only joined to the
// name, not created here.
void write(const std::string &dir, const std::string &name, const Bytes &bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// Every block that program() builds starts from these pools, so the order of the entries matters:
// the code of calls.abc names pool entries by bare number, and an entry added or moved here
// changes what those numbers mean.
Block pools() {
    Block b;
    b.ints = {0, -1, 1 << 26, INT32_MIN};
    b.uints = {7, 0xFFFFFFFFu};
    b.doubles = {0.5, -0.0, 1e300};
    uint32_t pub = b.ns(NsPackage, "");
    uint32_t pkg = b.ns(NsPackage, "flash.display");
    uint32_t priv = b.ns(NsPrivate, "Main");
    b.ns(NsProtected, "Main");
    b.ns(NsStaticProtected, "Main");
    b.ns(NsExplicit, "x");
    b.ns(NsPackageInternal, "");
    uint32_t set = b.ns_set({priv, pub, pkg});
    b.qname(pkg, "Sprite");
    // Namespace index 0 stands for any namespace in the ABC format, so this qualified name is the
    // wildcard form.
    b.qname(0, "any");
    b.multiname_of("m", set);
    b.multiname_of("", set, MnMultinameL);
    // The run-time kinds leave parts of the name to the operand stack. MnRTQName keeps a fixed
    // name and takes its namespace from the stack; MnRTQNameL below takes both, which is why
    // neither field is set for it.
    Multiname rt;
    rt.kind = MnRTQName;
    rt.name = b.string("r");
    b.multiname(rt);
    Multiname rtl;
    rtl.kind = MnRTQNameL;
    b.multiname(rtl);
    // A parameterised type refers to other multinames by index, so the generic name and its
    // argument are entered before the type that joins them.
    uint32_t vector = b.package_qname("__AS3__.vec", "Vector");
    b.type_name(vector, {b.public_qname("int")});
    // One string with UTF-8 sequences of two, three and four bytes, so its length in bytes differs
    // from its length in characters.
    b.string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    return b;
}

// A script whose initialiser runs the given code, with classes and traits of every kind around it.
Block program(const Code &code, uint32_t max_stack, std::vector<Exception> handlers = {}) {
    Block b = pools();
    uint32_t object = b.public_qname("Object");
    MethodInfo ctor;
    // Type 0 means any type. There are two parameters but one default value, and the format
    // matches defaults to the last parameters, so only "b" is optional.
    ctor.params = {0, b.public_qname("int")};
    ctor.flags = HasOptional | HasParamNames;
    ctor.options = {{b.int_(3), CkInt}};
    ctor.param_names = {b.string("a"), b.string("b")};
    uint32_t iinit = b.method(ctor);
    Code init;
    init.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0).op(op::returnvoid);
    // The numbers after the code are the operand stack limit, the local count, and the initial and
    // greatest scope depths. Three locals are the receiver and the two parameters; one scope is
    // what the single pushscope needs.
    b.body(iinit, init, 1, 3, 0, 1);
    Code empty;
    empty.op(op::returnvoid);
    uint32_t cinit = b.method_with_body(empty, 0, 1, 0, 0);
    MethodInfo rest;
    rest.params = {0};
    rest.flags = NeedRest;
    // This one method, with its single body, is used again as f, as getter and setter of g, as the
    // override in Derived and as the script function fn. Its three locals are the receiver, the
    // parameter and the array of rest arguments.
    uint32_t method = b.method(rest);
    Code ret;
    ret.op(op::getlocal_1).op(op::returnvalue);
    b.body(method, ret, 1, 3, 0, 0);
    Instance base;
    base.name = b.public_qname("Base");
    base.super_name = object;
    base.flags = ClassSealed | ClassProtectedNs;
    base.protected_ns = b.ns(NsProtected, "Base");
    base.iinit = iinit;
    base.traits = {Trait::slot(b.public_qname("x"), b.public_qname("int"), 1, b.int_(3), CkInt),
                   Trait::constant(b.public_qname("K"), 0, 2, b.string("k"), CkUtf8),
                   Trait::method(b.public_qname("f"), method, 3), Trait::getter(b.public_qname("g"), method),
                   Trait::setter(b.public_qname("g"), method)};
    uint32_t base_class = b.klass(base, {cinit, {Trait::slot(b.public_qname("count"), 0, 1)}});
    // Each class has initializers of its own: a body shared by two classes is refused.
    Instance derived;
    derived.name = b.public_qname("Derived");
    derived.super_name = b.public_qname("Base");
    derived.iinit = b.method_with_body(init, 1, 1, 0, 1);
    derived.traits = {Trait::method(b.public_qname("f"), method, 3, AttrOverride)};
    b.klass(derived, {b.method_with_body(empty, 0, 1, 0, 0), {}});
    Instance iface;
    iface.name = b.public_qname("IThing");
    iface.flags = ClassInterface;
    // An interface's instance initializer is a method info with no body, so the method table is
    // longer than the body table.
    iface.iinit = b.method(MethodInfo{});
    b.klass(iface, {b.method_with_body(empty, 0, 1, 0, 0), {}});
    Metadata md;
    md.name = b.string("Meta");
    md.items = {{b.string("key"), b.string("value")}};
    b.add_metadata(md);
    MethodInfo main_info;
    uint32_t main = b.method(main_info);
    // The caller's code gets four locals and up to four scopes whatever it does; only the stack
    // limit is the caller's to choose. Code that needs more locals or scopes needs these numbers
    // raised.
    b.body(main, code, max_stack, 4, 0, 4, handlers);
    Trait with_metadata = Trait::slot(b.public_qname("tagged"));
    with_metadata.attributes = AttrMetadata;
    // An index into the block's metadata table, where the entry added above is the first.
    // AttrMetadata has to be set with it, since that attribute tells a reader of the trait that a
    // metadata list follows.
    with_metadata.metadata = {0};
    b.script(main, {Trait::klass(b.public_qname("Base"), base_class, 1), Trait::function(b.public_qname("fn"), method, 2),
                    with_metadata});
    return b;
}

// A movie's code as a compiler writes it, with straight-line code only (the harness plays such blocks):
// Main over Base over MovieClip, implementing IThing, each class defined by the one script's initializer.
// Base's constructor sets a slot and its accessors and methods are called from Main's, which also calls a
// closure, catches what it throws, and reads a static that Main's class initializer sets.
// The methods of its initializers, as document() numbers them.
struct DocumentMethods {
    uint32_t base_ctor, main_ctor, main_cinit, script_init;
};
// Filled in by each call of document() and read afterwards by the table in main(), whose functions
// are plain pointers and so cannot capture the indexes. The numbering comes out the same on every
// call, but document() must have run before they are read.
DocumentMethods doc;

Block document() {
    Block b;
    uint32_t trace = b.public_qname("trace"), x = b.public_qname("x"), f = b.public_qname("f");
    uint32_t g = b.public_qname("g"), count = b.public_qname("count"), int_type = b.public_qname("int");
    uint32_t base_name = b.public_qname("Base"), main_name = b.public_qname("Main"), iface_name = b.public_qname("IThing");
    Code ret;
    ret.op(op::returnvoid);

    Code base_ctor;
    // The scope is pushed and the super constructor called before x is set to 5, so Main's
    // constructor finds a finished Base once its own constructsuper returns.
    base_ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    base_ctor.op(op::getlocal_0).op(op::pushbyte, 5).op(op::initproperty, x).op(op::returnvoid);
    Code get_x;
    get_x.op(op::getlocal_0).op(op::getproperty, x).op(op::returnvalue);
    Code set_x;
    set_x.op(op::getlocal_0).op(op::getlocal_1).op(op::setproperty, x).op(op::returnvoid);
    MethodInfo one;
    one.params = {0};
    uint32_t getter = b.method_with_body(get_x, 2, 1, 0, 0);
    uint32_t setter = b.method(one);
    b.body(setter, set_x, 2, 2, 0, 0);
    uint32_t method = b.method(one);
    Code twice;
    twice.op(op::getlocal_1).op(op::getlocal_1).op(op::add).op(op::returnvalue);
    b.body(method, twice, 2, 2, 0, 0);
    Instance base;
    base.name = base_name;
    base.super_name = b.package_qname("flash.display", "MovieClip");
    base.iinit = doc.base_ctor = b.method_with_body(base_ctor, 2, 1, 0, 1);
    base.traits = {Trait::slot(x, int_type, 1), Trait::method(f, method, 2), Trait::getter(g, getter, 3),
                   Trait::setter(g, setter, 4)};
    uint32_t base_class = b.klass(base, {b.method_with_body(ret, 0, 1, 0, 0), {}});

    Instance iface;
    iface.name = iface_name;
    iface.flags = ClassInterface;
    // A method without a body: from here on method indexes run ahead of body indexes, which is why
    // body_of() searches instead of using the method index directly.
    iface.iinit = b.method(MethodInfo{});
    uint32_t iface_class = b.klass(iface, {b.method_with_body(ret, 0, 1, 0, 0), {}});

    Code closure;
    closure.op(op::pushstring, b.string("thrown")).op(op::throw_);
    uint32_t thrower = b.method_with_body(closure, 1, 1, 0, 0);
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    // Traced through: f(3) doubles its argument and gives 6; setting g to 9 stores it in x through
    // the setter and reading g gives 9; Main.count gives the 1 set by the class initializer; the
    // handler then traces "thrown". Each findpropstrict leaves the receiver that the closing
    // callpropvoid consumes.
    ctor.op(op::findpropstrict, trace).op(op::getlocal_0).op(op::pushbyte, 3).op(op::callproperty, f, 1);
    ctor.op(op::callpropvoid, trace, 1);
    ctor.op(op::getlocal_0).op(op::pushbyte, 9).op(op::setproperty, g);
    ctor.op(op::findpropstrict, trace).op(op::getlocal_0).op(op::getproperty, g).op(op::callpropvoid, trace, 1);
    ctor.op(op::findpropstrict, trace).op(op::getlex, main_name).op(op::getproperty, count).op(op::callpropvoid, trace, 1);
    // The null under the call is the closure's receiver. The closure always throws, so the pop and
    // the jump past the handler are there to keep the normal path well formed.
    ctor.label("try").op(op::newfunction, thrower).op(op::pushnull).op(op::call, 0).op(op::pop).label("end");
    ctor.branch(op::jump, "done");
    // Entering a handler empties the scope stack and leaves just the thrown value on the operand
    // stack, so the receiver's scope is pushed again. The swap is needed because the value is
    // already there when findpropstrict adds the receiver, which must lie beneath its argument.
    ctor.label("catch").op(op::getlocal_0).op(op::pushscope).op(op::newcatch, 0).op(op::pop);
    ctor.op(op::findpropstrict, trace).op(op::swap).op(op::callpropvoid, trace, 1);
    ctor.label("done").op(op::returnvoid);
    Code cinit;
    cinit.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::pushbyte, 1).op(op::initproperty, count);
    cinit.op(op::returnvoid);
    Instance main;
    main.name = main_name;
    main.super_name = base_name;
    main.interfaces = {iface_name};
    main.iinit = doc.main_ctor = b.method_with_body(ctor, 4, 1, 0, 2);
    // The handler goes to the body added last, so this line must stay between the constructor's
    // method_with_body and the next one. Labels give the range and target; the two zeros mean that
    // it catches any type and names no variable.
    b.bodies.back().exceptions = {{"try", "end", "catch", 0, 0}};
    doc.main_cinit = b.method_with_body(cinit, 2, 1, 0, 1);
    uint32_t main_class = b.klass(main, {doc.main_cinit, {Trait::slot(count, int_type, 1)}});

    Code init;
    init.op(op::getlocal_0).op(op::pushscope);
    // Each newclass takes the base class from the stack: null for the interface, MovieClip for
    // Base, Base for Main. Base must be stored in its global property before the last of these
    // lines looks it up with getlex.
    init.op(op::getscopeobject, 0).op(op::pushnull).op(op::newclass, iface_class).op(op::initproperty, iface_name);
    init.op(op::getscopeobject, 0).op(op::getlex, base.super_name).op(op::newclass, base_class).op(op::initproperty, base_name);
    init.op(op::getscopeobject, 0).op(op::getlex, base_name).op(op::newclass, main_class).op(op::initproperty, main_name);
    init.op(op::returnvoid);
    doc.script_init = b.method_with_body(init, 3, 1, 0, 1);
    b.script(doc.script_init,
             {Trait::klass(iface_name, iface_class), Trait::klass(base_name, base_class), Trait::klass(main_name, main_class)});
    return b;
}

// The body of a method of document(), by method index.
size_t body_of(const Block &b, uint32_t method) {
    for (size_t i = 0; i < b.bodies.size(); i++)
        if (b.bodies[i].method == method) return i;
    return b.bodies.size();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: abc_fuzz_seeds OUT_DIR [MOVIE_DIR]\n");
        return 2;
    }
    std::string dir = argv[1];
    write(dir, "pools.abc", pools().bytes());

    Code flow;
    // The loop counts local 1 down from 2 through 1 to 0, where ifle leaves it. The switch then
    // gets 0 and takes its first case, "a", which falls through "b" to the return at "d"; "d" is
    // also the default.
    flow.op(op::getlocal_0).op(op::pushscope).op(op::pushbyte, 2).op(op::setlocal_1);
    flow.label("loop").op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifle, "done");
    flow.op(op::declocal_i, 1).branch(op::jump, "loop");
    flow.label("done").op(op::getlocal_1).lookupswitch("d", {"a", "b", "d"});
    flow.label("a").op(op::pushnull).op(op::pop).label("b").op(op::nop).label("d").op(op::returnvoid);
    write(dir, "flow.abc", program(flow, 3).bytes());

    Code handlers;
    // The throw is the last instruction of the protected range. In the handler the first pop drops
    // the catch scope object and the second the thrown value, so the stack is empty at the return.
    handlers.label("try").op(op::getlocal_0).op(op::pushscope).op(op::pushstring, 1).op(op::throw_).label("end");
    handlers.label("catch").op(op::getlocal_0).op(op::pushscope).op(op::newcatch, 0).op(op::pop).op(op::pop).op(op::returnvoid);
    write(dir, "handlers.abc", program(handlers, 3, {{"try", "end", "catch", 0, 0}}).bytes());

    Code calls;
    // The operands here are bare indexes into the tables that pools() and program() fill. The
    // newfunction further down takes method 2, the one with rest parameters, as the two
    // initializers are numbered before it.
    calls.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, 9).op(op::pushint, 1).op(op::pushdouble, 1);
    calls.op(op::callproperty, 9, 2).op(op::coerce_a).op(op::pop).op(op::getlex, 9).op(op::pushnull).op(op::pushnull);
    calls.op(op::call, 1);
    calls.op(op::newfunction, 2).op(op::pop).op(op::pop).op(op::pushnull).op(op::newarray, 1).op(op::pushstring, 1);
    calls.op(op::pushtrue).op(op::newobject, 1).op(op::pop).op(op::pop).op(op::newactivation).op(op::pushscope);
    calls.op(op::getscopeobject, 1).op(op::pushnull).op(op::setslot, 1).op(op::getglobalscope).op(op::getslot, 1);
    calls.op(op::coerce, 9).op(op::astype, 9).op(op::pushnull).op(op::istypelate).op(op::convert_b).op(op::pop);
    calls.debug(1, 1, 0, 0).op(op::debugline, 4).op(op::debugfile, 1).op(op::returnvoid);
    write(dir, "calls.abc", program(calls, 4).bytes());

    Code arithmetic;
    // The operand of pushbyte and pushshort is the value itself, so the first sum is 307, while
    // pushint and pushuint take a pool index. Later dup and swap compare a number with itself:
    // lessthan gives false and not_ turns it to true.
    arithmetic.op(op::pushbyte, 7).op(op::pushshort, 300).op(op::add).op(op::pushint, 2).op(op::multiply);
    arithmetic.op(op::pushuint, 1).op(op::bitand_).op(op::convert_i).op(op::increment_i).op(op::negate_i);
    arithmetic.op(op::dup).op(op::swap).op(op::lessthan).op(op::not_).op(op::pop).op(op::pushnan).op(op::typeof_);
    arithmetic.op(op::convert_s).op(op::pushnull).op(op::in).op(op::returnvalue);
    write(dir, "arithmetic.abc", program(arithmetic, 3).bytes());

    // The document class, and the body tables that leave its initializers without a body or with two
    // (refused when loaded; near them, mutations find what a half-made record would do).
    write(dir, "document.abc", document().bytes());
    // Each entry changes only the body table, leaving method infos and classes as they were.
    // Moving the constructor's body to the class initializer makes both faults at once: one method
    // with no body and one with two.
    struct Broken {
        const char *name;
        void (*mend)(Block &b);
    } broken[] = {
        {"document_duplicate_body", [](Block &b) { b.bodies.push_back(b.bodies[body_of(b, doc.main_ctor)]); }},
        {"document_ctor_body_to_cinit", [](Block &b) { b.bodies[body_of(b, doc.main_ctor)].method = doc.main_cinit; }},
        {"document_no_ctor_body", [](Block &b) { b.bodies.erase(b.bodies.begin() + (long)body_of(b, doc.main_ctor)); }},
        {"document_no_base_ctor_body", [](Block &b) { b.bodies.erase(b.bodies.begin() + (long)body_of(b, doc.base_ctor)); }},
        {"document_no_cinit_body", [](Block &b) { b.bodies.erase(b.bodies.begin() + (long)body_of(b, doc.main_cinit)); }},
        {"document_no_script_body", [](Block &b) { b.bodies.erase(b.bodies.begin() + (long)body_of(b, doc.script_init)); }},
    };
    for (const Broken &k : broken) {
        // A fresh block for each entry keeps the changes from adding up, and ensures that the body
        // an entry looks for is still present.
        Block b = document();
        k.mend(b);
        write(dir, std::string(k.name) + ".abc", b.bytes());
    }

    int movies = 0;
    if (argc > 2) {
        for (const std::string &path : swf_blocks::find_files(argv[2], ".swf")) {
            std::vector<swf_blocks::Bytes> blocks = swf_blocks::abc_blocks(swf_blocks::read_file(path));
            // The directory and the four characters of the extension are cut off and the block's
            // position is added: a movie "dir/a.swf" with two blocks gives a_0.abc and a_1.abc. A
            // path without a slash is kept whole, since npos + 1 wraps to 0.
            std::string name = path.substr(path.find_last_of('/') + 1);
            name = name.substr(0, name.size() - 4);
            for (size_t i = 0; i < blocks.size(); i++) write(dir, name + "_" + std::to_string(i) + ".abc", blocks[i]);
            movies++;
        }
    }
    // The count is of movies read, not of blocks written: a movie without ABC blocks still counts,
    // and without MOVIE_DIR it is 0.
    std::printf("seeds written (%d movies)\n", movies);
    return 0;
}
