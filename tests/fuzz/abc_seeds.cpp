// Writes the seed corpus of the ABC harness: blocks made by the ABC assembler (every constant kind, method
// infos with optional and rest parameters, traits of every kind, classes and scripts, bodies with branches,
// switches, handlers and every group of instructions), and the blocks of the haxe movies.
//   abc_fuzz_seeds OUT_DIR [MOVIE_DIR]
#include <cstdio>
#include <fstream>
#include <string>

#include "abc_writer.h"
#include "swf_blocks.h"

using namespace abc;

namespace {

void write(const std::string &dir, const std::string &name, const Bytes &bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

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
    b.qname(0, "any");
    b.multiname_of("m", set);
    b.multiname_of("", set, MnMultinameL);
    Multiname rt;
    rt.kind = MnRTQName;
    rt.name = b.string("r");
    b.multiname(rt);
    Multiname rtl;
    rtl.kind = MnRTQNameL;
    b.multiname(rtl);
    uint32_t vector = b.package_qname("__AS3__.vec", "Vector");
    b.type_name(vector, {b.public_qname("int")});
    b.string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    return b;
}

// A script whose initialiser runs the given code, with classes and traits of every kind around it.
Block program(const Code &code, uint32_t max_stack, std::vector<Exception> handlers = {}) {
    Block b = pools();
    uint32_t object = b.public_qname("Object");
    MethodInfo ctor;
    ctor.params = {0, b.public_qname("int")};
    ctor.flags = HasOptional | HasParamNames;
    ctor.options = {{b.int_(3), CkInt}};
    ctor.param_names = {b.string("a"), b.string("b")};
    uint32_t iinit = b.method(ctor);
    Code init;
    init.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0).op(op::returnvoid);
    b.body(iinit, init, 1, 3, 0, 1);
    Code empty;
    empty.op(op::returnvoid);
    uint32_t cinit = b.method_with_body(empty, 0, 1, 0, 0);
    MethodInfo rest;
    rest.params = {0};
    rest.flags = NeedRest;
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
    Instance derived;
    derived.name = b.public_qname("Derived");
    derived.super_name = b.public_qname("Base");
    derived.iinit = iinit;
    derived.traits = {Trait::method(b.public_qname("f"), method, 3, AttrOverride)};
    b.klass(derived, {cinit, {}});
    Instance iface;
    iface.name = b.public_qname("IThing");
    iface.flags = ClassInterface;
    iface.iinit = b.method(MethodInfo{});
    b.klass(iface, {cinit, {}});
    Metadata md;
    md.name = b.string("Meta");
    md.items = {{b.string("key"), b.string("value")}};
    b.add_metadata(md);
    MethodInfo main_info;
    uint32_t main = b.method(main_info);
    b.body(main, code, max_stack, 4, 0, 4, handlers);
    Trait with_metadata = Trait::slot(b.public_qname("tagged"));
    with_metadata.attributes = AttrMetadata;
    with_metadata.metadata = {0};
    b.script(main, {Trait::klass(b.public_qname("Base"), base_class, 1), Trait::function(b.public_qname("fn"), method, 2),
                    with_metadata});
    return b;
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
    flow.op(op::getlocal_0).op(op::pushscope).op(op::pushbyte, 2).op(op::setlocal_1);
    flow.label("loop").op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifle, "done");
    flow.op(op::declocal_i, 1).branch(op::jump, "loop");
    flow.label("done").op(op::getlocal_1).lookupswitch("d", {"a", "b", "d"});
    flow.label("a").op(op::pushnull).op(op::pop).label("b").op(op::nop).label("d").op(op::returnvoid);
    write(dir, "flow.abc", program(flow, 3).bytes());

    Code handlers;
    handlers.label("try").op(op::getlocal_0).op(op::pushscope).op(op::pushstring, 1).op(op::throw_).label("end");
    handlers.label("catch").op(op::getlocal_0).op(op::pushscope).op(op::newcatch, 0).op(op::pop).op(op::pop).op(op::returnvoid);
    write(dir, "handlers.abc", program(handlers, 3, {{"try", "end", "catch", 0, 0}}).bytes());

    Code calls;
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
    arithmetic.op(op::pushbyte, 7).op(op::pushshort, 300).op(op::add).op(op::pushint, 2).op(op::multiply);
    arithmetic.op(op::pushuint, 1).op(op::bitand_).op(op::convert_i).op(op::increment_i).op(op::negate_i);
    arithmetic.op(op::dup).op(op::swap).op(op::lessthan).op(op::not_).op(op::pop).op(op::pushnan).op(op::typeof_);
    arithmetic.op(op::convert_s).op(op::pushnull).op(op::in).op(op::returnvalue);
    write(dir, "arithmetic.abc", program(arithmetic, 3).bytes());

    int movies = 0;
    if (argc > 2) {
        for (const std::string &path : swf_blocks::find_files(argv[2], ".swf")) {
            std::vector<swf_blocks::Bytes> blocks = swf_blocks::abc_blocks(swf_blocks::read_file(path));
            std::string name = path.substr(path.find_last_of('/') + 1);
            name = name.substr(0, name.size() - 4);
            for (size_t i = 0; i < blocks.size(); i++) write(dir, name + "_" + std::to_string(i) + ".abc", blocks[i]);
            movies++;
        }
    }
    std::printf("seeds written (%d movies)\n", movies);
    return 0;
}
