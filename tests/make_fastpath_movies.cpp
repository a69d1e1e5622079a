// Writes the fast-path movies: Haxe programs made at random from a seed that drive the interpreter's fast
// paths, and the sums that this program's own model of each computes. The families:
//   - sites: objects of one to six classes behind one interface (some classes extending others, with or
//     without overriding), met in a random order at one call site, one property site and one store site;
//   - vectors: Vectors of int, uint, Number, String, untyped values and a class, fixed and not, stored
//     into and read at indices within, at and past their length, negative and past the int range, with
//     the values at the edges of the coercions (NaN, -0, 2^31, 2^32 + 5, -1, fractions, Strings, null,
//     undefined, Booleans, instances of the class, of a subclass and of another class);
//   - calls: recursion, default and missing arguments, too many arguments, rest arguments, natives that
//     call back into script (sort, apply), exceptions thrown through calls run in place and nested;
//   - closures: functions made in loops capturing the loop's variables, counters changing what they
//     captured, compositions, methods read as values, a function calling itself through its capture;
//   - statics: static methods called through their class from methods with no, one and two local scopes,
//     with Number and int parameters given values that pass their quick tests and values that need a
//     conversion (Strings, Booleans, null, NaN, numbers past the int range), defaults, and throws;
//   - literals: object literals made again and again at more sites than the interpreter keeps layouts
//     for, of up to ten names (past what it keeps), holding numbers, Strings and young objects, written
//     to and kept across collections, their names and enumeration order checked against the first run's,
//     a few names read at one site that meets every literal's objects, also once a name was deleted and
//     added back;
//   - fields: objects of classes with the same fields at different places (roots and subclasses at
//     different depths) and of a class answering two of them by getters and setters (one getter throwing),
//     met in turn at one untyped site per field and at one typed site through the first class (whose
//     coercion refuses the others); int, uint, Number, String and class fields given values that need
//     coercing (and an object the class field refuses), young objects stored into the old ones;
//   - branches: a register compared with a byte constant by each relational branch, plain and negated,
//     and added to or less a byte constant by add_i and subtract_i, through the fixed registers and a
//     numbered one, the register holding ints at and past the int edges, doubles, -0, NaN, Strings of
//     numbers and not, null, undefined, Booleans and objects whose valueOf answers (the same site meeting
//     them all in turn).
// The script and the model share the programs' data (emitted as literals), so a fast path that answers
// wrongly shows as a wrong sum or a script error.
//   make_fastpath_movies OUT_DIR MOVIE...
// writes OUT_DIR/MOVIE/Main.hx, Out.hx and expected.txt, and the same in OUT_DIR/MOVIE_stress with an
// eighth of the rounds, for each movie named (every movie when none is). The folders must exist.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/movie_generator.h"

namespace {

enum Family { SITES, VECTORS, CALLS, CLOSURES, STATICS, LITERALS, FIELDS, BRANCHES };
const char *const k_family_names[] = {"sites", "vectors", "calls", "closures", "statics", "literals",
                                      "fields", "branches"};

struct Program {
    Family family;
    uint32_t seed;    // of the generator's random numbers (not 0)
    uint32_t size;    // objects, operations or calls, by family
    uint32_t rounds;  // how often the program's loop goes over them
};

struct Movie {
    const char *name;
    std::vector<Program> programs;
};

const std::vector<Movie> &movies() {
    static const std::vector<Movie> list = {
        {"fastpath_sites",
         {{SITES, 11, 60, 60}, {SITES, 23, 200, 20}, {SITES, 47, 9, 400}, {SITES, 89, 120, 30}, {SITES, 101, 31, 100},
          {SITES, 211, 500, 8}, {SITES, 307, 3, 800}}},
        {"fastpath_vectors",
         {{VECTORS, 5, 1500, 6}, {VECTORS, 77, 3000, 3}, {VECTORS, 131, 800, 10}, {VECTORS, 151, 2000, 5},
          {VECTORS, 181, 400, 20}, {VECTORS, 241, 5000, 2}, {VECTORS, 271, 1200, 8}}},
        {"fastpath_calls",
         {{CALLS, 3, 40, 6}, {CALLS, 19, 60, 4}, {CALLS, 97, 25, 10}, {CALLS, 109, 50, 5}, {CALLS, 137, 30, 8},
          {CALLS, 193, 45, 6}, {CALLS, 229, 20, 12}}},
        {"fastpath_closures",
         {{CLOSURES, 7, 50, 30}, {CLOSURES, 61, 120, 10}, {CLOSURES, 113, 20, 60}, {CLOSURES, 127, 80, 20},
          {CLOSURES, 163, 200, 6}, {CLOSURES, 197, 35, 40}, {CLOSURES, 251, 10, 100}}},
        {"fastpath_statics",
         {{STATICS, 13, 40, 8}, {STATICS, 31, 26, 12}, {STATICS, 67, 90, 4}, {STATICS, 83, 13, 24}, {STATICS, 139, 55, 6},
          {STATICS, 173, 70, 5}, {STATICS, 223, 33, 10}}},
        {"fastpath_literals",
         {{LITERALS, 13, 6, 300}, {LITERALS, 29, 20, 80}, {LITERALS, 43, 45, 30}, {LITERALS, 71, 3, 600},
          {LITERALS, 139, 25, 60}, {LITERALS, 167, 12, 150}, {LITERALS, 223, 33, 50}}},
        {"fastpath_fields",
         {{FIELDS, 17, 30, 20}, {FIELDS, 43, 7, 90}, {FIELDS, 71, 60, 10}, {FIELDS, 103, 120, 5}, {FIELDS, 149, 3, 200},
          {FIELDS, 179, 45, 14}, {FIELDS, 233, 90, 7}}},
        {"fastpath_branches",
         {{BRANCHES, 7, 25, 4}, {BRANCHES, 41, 25, 3}, {BRANCHES, 79, 25, 3}, {BRANCHES, 157, 25, 2}}},
    };
    return list;
}

enum { SUM_MASK = 0x3FFFFFFF, STRESS_SHARE = 8 };

struct Rng {
    uint32_t x;
    explicit Rng(uint32_t seed) : x(seed) {}
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    uint32_t below(uint32_t m) { return (next() >> 1) % m; }
};

// The script's mix(sum, x): (sum * 31 + x) & SUM_MASK on 32-bit ints.
uint32_t mix(uint32_t sum, int32_t x) { return (sum * 31u + (uint32_t)x) & SUM_MASK; }

// ToInt32 and ToUint32 of a double.
int32_t to_int32(double d) {
    if (!std::isfinite(d)) return 0;
    double t = std::trunc(d);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return (int32_t)(uint32_t)m;
}
double to_uint32(double d) { return (double)(uint32_t)to_int32(d); }

// Small numbers (0 to 57) as a String literal of one unit each, 'A' + n, which the script reads with
// charCodeAt: long lists stay off the operand stack.
std::string units_of(const std::vector<int64_t> &v) {
    std::string s = "\"";
    for (int64_t n : v) s += (char)('A' + n);
    return s + "\"";
}

std::string list_of(const std::vector<int64_t> &v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); i++) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
}

// ---- sites ----

struct SiteClass {
    int base;       // -1: implements the interface itself; else the class it extends
    bool own_f;     // declares f (overriding the base's when it has one)
    bool own_g;
    uint32_t k;     // f's multiplier
    uint32_t pads;  // fields declared before its own (offsets differ from class to class)
};

// f and g as the class that answers them computes them: f(x) = (x * k + a) & 0xFFFF, or, for an
// override, (x * k + b) & 0xFFF; g = a ^ b, or, for an override, a + 2b.
struct SiteModel {
    std::vector<SiteClass> classes;
    int f_owner(int c) const { return classes[c].own_f ? c : f_owner(classes[c].base); }
    int g_owner(int c) const { return classes[c].own_g ? c : g_owner(classes[c].base); }
    int32_t f(int c, int32_t x, int32_t a, int32_t b) const {
        int o = f_owner(c);
        bool root = classes[o].base < 0;
        return root ? (int32_t)(((uint32_t)x * classes[o].k + (uint32_t)a) & 0xFFFF)
                    : (int32_t)(((uint32_t)x * classes[o].k + (uint32_t)b) & 0xFFF);
    }
    int32_t g(int c, int32_t a, int32_t b) const {
        int o = g_owner(c);
        return classes[o].base < 0 ? a ^ b : a + 2 * b;
    }
};

std::string sites_program(const std::string &id, const Program &p, uint32_t *expected) {
    Rng rng(p.seed);
    SiteModel m;
    uint32_t count = 1 + rng.below(6);
    for (uint32_t c = 0; c < count; c++) {
        SiteClass k;
        k.base = c > 0 && rng.below(2) ? (int)rng.below(c) : -1;
        k.own_f = k.base < 0 || rng.below(2);
        k.own_g = k.base < 0 || rng.below(3) == 0;
        k.k = 3 + 2 * rng.below(50);
        k.pads = rng.below(4);
        m.classes.push_back(k);
    }
    std::vector<int64_t> kinds, as, bs;
    for (uint32_t i = 0; i < p.size; i++) {
        kinds.push_back(rng.below(count));
        as.push_back(rng.below(256));
        bs.push_back(rng.below(256));
    }
    std::string iface = "I" + id, cls = "C" + id + "_";
    std::string s = "interface " + iface + " {\n    function f(x:Int):Int;\n    function g():Int;\n}\n";
    for (uint32_t c = 0; c < count; c++) {
        const SiteClass &k = m.classes[c];
        std::string name = cls + std::to_string(c);
        s += "class " + name + (k.base < 0 ? " implements " + iface : " extends " + cls + std::to_string(k.base)) + " {\n";
        for (uint32_t j = 0; j < k.pads; j++) s += "    public var pad" + std::to_string(c) + "_" + std::to_string(j) + ":Int = " + std::to_string(j) + ";\n";
        if (k.base < 0) s += "    public var a:Int;\n    public var b:Int;\n";
        s += "    public function new(a:Int, b:Int) {\n";
        s += k.base < 0 ? "        this.a = a;\n        this.b = b;\n" : "        super(a, b);\n";
        s += "    }\n";
        std::string over = k.base < 0 ? "" : "override ";
        if (k.own_f)
            s += "    " + over + "public function f(x:Int):Int {\n        return (x * " + std::to_string(k.k) +
                 (k.base < 0 ? " + a) & 0xFFFF;\n" : " + b) & 0xFFF;\n") + "    }\n";
        if (k.own_g) s += "    " + over + "public function g():Int {\n        return " + (k.base < 0 ? "a ^ b" : "a + 2 * b") + ";\n    }\n";
        s += "}\n";
    }
    s += "class P" + id + " {\n    public static function make(kind:Int, a:Int, b:Int):" + iface + " {\n        switch (kind) {\n";
    for (uint32_t c = 0; c < count; c++)
        s += "        case " + std::to_string(c) + ": return new " + cls + std::to_string(c) + "(a, b);\n";
    s += "        default: return null;\n        }\n    }\n";
    s += "    public static function run():Int {\n";
    s += "        var kinds = " + list_of(kinds) + ";\n        var as = " + list_of(as) + ";\n        var bs = " + list_of(bs) + ";\n";
    s += "        var objs = new Array<" + iface + ">();\n";
    s += "        for (i in 0...kinds.length) objs.push(make(kinds[i], as[i], bs[i]));\n";
    s += "        var sum = 0;\n        for (r in 0...ROUNDS) {\n            for (o in objs) {\n";
    s += "                sum = Main.mix(sum, o.f(sum & 0xFF));\n                sum = Main.mix(sum, o.g());\n";
    s += "                var d:Dynamic = o;\n                sum = Main.mix(sum, d.a);\n";
    s += "                if ((sum & 7) == 0) d.b = (d.b + 1) & 0xFF;\n            }\n        }\n        return sum;\n    }\n}\n";
    // The model.
    std::vector<int32_t> a(as.begin(), as.end()), b(bs.begin(), bs.end());
    uint32_t sum = 0;
    for (uint32_t r = 0; r < p.rounds; r++)
        for (uint32_t i = 0; i < p.size; i++) {
            int c = (int)kinds[i];
            sum = mix(sum, m.f(c, (int32_t)(sum & 0xFF), a[i], b[i]));
            sum = mix(sum, m.g(c, a[i], b[i]));
            sum = mix(sum, a[i]);
            if ((sum & 7) == 0) b[i] = (b[i] + 1) & 0xFF;
        }
    *expected = sum;
    return s;
}

// ---- vectors ----

// The values stored: a tag says how the model sees each.
enum ValueTag { V_NUMBER, V_STRING, V_NULL, V_UNDEFINED, V_TRUE, V_FALSE, V_ITEM, V_SUB_ITEM, V_OTHER };
struct EdgeValue {
    const char *haxe;  // the expression
    ValueTag tag;
    double number;     // V_NUMBER: the value; V_STRING: its ToNumber; instances: their id
    const char *text;  // ToString (null and undefined: none)
};
const EdgeValue k_values[] = {
    {"1.5", V_NUMBER, 1.5, "1.5"},
    {"-3.75", V_NUMBER, -3.75, "-3.75"},
    {"-0.0", V_NUMBER, -0.0, "0"},
    {"Math.NaN", V_NUMBER, NAN, "NaN"},
    {"Math.POSITIVE_INFINITY", V_NUMBER, INFINITY, "Infinity"},
    {"2147483648.0", V_NUMBER, 2147483648.0, "2147483648"},
    {"4294967301.0", V_NUMBER, 4294967301.0, "4294967301"},
    {"-1", V_NUMBER, -1, "-1"},
    {"7", V_NUMBER, 7, "7"},
    {"1e10", V_NUMBER, 1e10, "10000000000"},
    {"\"12\"", V_STRING, 12, "12"},
    {"\"x\"", V_STRING, NAN, "x"},
    {"null", V_NULL, 0, nullptr},
    {"untyped __global__[\"undefined\"]", V_UNDEFINED, NAN, nullptr},
    {"true", V_TRUE, 1, "true"},
    {"false", V_FALSE, 0, "false"},
    {"new Item(3)", V_ITEM, 3, "[object Item]"},
    {"new SubItem(5)", V_SUB_ITEM, 5, "[object SubItem]"},
    {"new Other()", V_OTHER, 0, "[object Other]"},
};
const uint32_t k_value_count = sizeof k_values / sizeof k_values[0];

enum VectorType { T_INT, T_UINT, T_NUMBER, T_STRING, T_ANY, T_ITEM, T_TYPES };
const char *const k_vector_haxe[] = {"Int", "UInt", "Float", "String", "Dynamic", "Item"};

// An element as the model holds it.
struct Element {
    enum Kind { HOLE, NUMBER, STRING, NUL, UNDEF, BOOL, ITEM } kind = HOLE;
    double number = 0;     // NUMBER; ITEM: its id
    std::string text;      // STRING
    bool sub = false;      // ITEM: a SubItem
    bool other = false;    // ITEM: an Other (no id)
};

// What the script's code(x) answers for an element read back through an untyped variable.
int32_t code_of(const Element &e) {
    switch (e.kind) {
    case Element::HOLE:
    case Element::NUL:
    case Element::UNDEF: return 11;
    case Element::STRING: return (int32_t)e.text.size() * 7 + (e.text.empty() ? 0 : (unsigned char)e.text[0]);
    case Element::BOOL: return e.number != 0 ? 43 : 47;
    case Element::ITEM: return e.other ? 61 : (e.sub ? 53 : 41) + (int32_t)e.number;
    default: break;
    }
    double f = e.number;
    if (std::isnan(f)) return 17;
    if (f == 0) return std::signbit(f) ? 3 : 5;
    if (std::isinf(f)) return f > 0 ? 23 : 29;
    return to_int32(f * 4) & 0xFFFFFF;
}

// ToNumber of an element (the texts of Strings are those of k_values and of the numbers stored).
double number_of(const Element &e) {
    switch (e.kind) {
    case Element::NUMBER:
    case Element::BOOL: return e.number;
    case Element::NUL: return 0;
    case Element::STRING: {
        if (e.text.empty()) return 0;
        char *end = nullptr;
        double d = std::strtod(e.text.c_str(), &end);
        return *end == 0 ? d : NAN;
    }
    default: return NAN;  // holes, undefined, instances
    }
}

Element element_of(const EdgeValue &v) {
    Element e;
    switch (v.tag) {
    case V_NUMBER: e.kind = Element::NUMBER; e.number = v.number; break;
    case V_STRING: e.kind = Element::STRING; e.text = v.text; break;
    case V_NULL: e.kind = Element::NUL; break;
    case V_UNDEFINED: e.kind = Element::UNDEF; break;
    case V_TRUE:
    case V_FALSE: e.kind = Element::BOOL; e.number = v.tag == V_TRUE; break;
    default:
        e.kind = Element::ITEM;
        e.number = v.number;
        e.sub = v.tag == V_SUB_ITEM;
        e.other = v.tag == V_OTHER;
        break;
    }
    return e;
}

// The coercion of a value to a Vector's element class: false when it fails (TypeError).
bool coerce_element(VectorType t, const EdgeValue &v, Element *out) {
    Element e;
    // ToNumber: null gives 0, undefined NaN, an instance the NaN of its text.
    double n = v.tag == V_NULL ? 0 : v.tag >= V_ITEM ? NAN : v.number;
    switch (t) {
    case T_INT:
        e.kind = Element::NUMBER;
        e.number = v.tag == V_NULL || v.tag == V_UNDEFINED ? 0 : to_int32(n);
        break;
    case T_UINT:
        e.kind = Element::NUMBER;
        e.number = v.tag == V_NULL || v.tag == V_UNDEFINED ? 0 : to_uint32(n);
        break;
    case T_NUMBER:
        e.kind = Element::NUMBER;
        e.number = v.tag == V_UNDEFINED ? NAN : n;
        break;
    case T_STRING:
        if (v.tag == V_NULL || v.tag == V_UNDEFINED) {
            e.kind = Element::NUL;
        } else {
            e.kind = Element::STRING;
            e.text = v.text;
        }
        break;
    case T_ANY:  // Haxe's Vector<Dynamic> is a Vector.<Object>: undefined is stored as null
        e = element_of(v);
        if (v.tag == V_UNDEFINED) e.kind = Element::NUL;
        break;
    default:  // Item: instances of it and of its subclass pass, null and undefined give null
        if (v.tag == V_NULL || v.tag == V_UNDEFINED) e.kind = Element::NUL;
        else if (v.tag == V_ITEM || v.tag == V_SUB_ITEM) e = element_of(v);
        else return false;
        break;
    }
    *out = e;
    return true;
}

std::string vectors_program(const std::string &id, const Program &p, uint32_t *expected) {
    Rng rng(p.seed);
    // Two Vectors of each type, one of them fixed, of 1 to 12 elements.
    struct Vec {
        VectorType type;
        bool fixed;
        std::vector<Element> elements;
        std::map<double, Element> dynamic;  // properties of keys that are no element index
    };
    std::vector<Vec> vecs;
    for (int t = 0; t < T_TYPES; t++)
        for (int fixed = 0; fixed < 2; fixed++) {
            Vec v{(VectorType)t, fixed != 0, {}, {}};
            uint32_t n = 1 + rng.below(12);
            for (uint32_t i = 0; i < n; i++) {
                Element e;
                switch (t) {
                case T_INT:
                case T_UINT:
                case T_NUMBER: e.kind = Element::NUMBER; break;
                default: e.kind = Element::NUL; break;  // String, untyped and Item defaults: null
                }
                v.elements.push_back(e);
            }
            vecs.push_back(v);
        }
    // Operations: 0 store through an untyped variable, 1 read through one, 2 a typed store of an
    // arithmetic result into a Vector.<Number>, 3 the length, 4 a read through an untyped variable into a
    // Number variable (the element converted, or taken as it is when it is a number).
    const int64_t keys[] = {-1, -2, 0, 1, 2, 3, 5, 8, 11, 12, 13, 20, 2147483648LL};
    const uint32_t key_count = sizeof keys / sizeof keys[0];
    std::vector<int64_t> ops, which, key_of, value_of;
    for (uint32_t i = 0; i < p.size; i++) {
        uint32_t op = rng.below(11);
        ops.push_back(op < 5 ? 0 : op < 8 ? 1 : op < 9 ? 2 : op < 10 ? 3 : 4);
        which.push_back(rng.below((uint32_t)vecs.size()));
        key_of.push_back(rng.below(key_count));
        value_of.push_back(rng.below(k_value_count));
    }
    std::string cls = "V" + id;
    std::string s = "class " + cls + " {\n";
    s += "    public static function run():Int {\n        var vs = new Array<Dynamic>();\n";
    for (const Vec &v : vecs)
        s += "        vs.push(new flash.Vector<" + std::string(k_vector_haxe[v.type]) + ">(" + std::to_string(v.elements.size()) +
             (v.fixed ? ", true" : "") + "));\n";
    s += "        var keys:Array<Float> = [";
    for (uint32_t k = 0; k < key_count; k++) s += (k ? ", " : "") + std::to_string(keys[k]) + (keys[k] > 100000 ? ".0" : "");
    s += "];\n        var values:Array<Dynamic> = [";
    for (uint32_t k = 0; k < k_value_count; k++) s += std::string(k ? ", " : "") + k_values[k].haxe;
    s += "];\n        var ops = " + units_of(ops) + ";\n        var which = " + units_of(which) + ";\n";
    s += "        var keyOf = " + units_of(key_of) + ";\n        var valueOf = " + units_of(value_of) + ";\n";
    s += "        var sum = 0;\n        for (r in 0...ROUNDS) {\n            for (step in 0...ops.length) {\n";
    s += "                var w = which.charCodeAt(step) - 65;\n";
    s += "                var v:Dynamic = vs[w];\n                var key:Float = keys[keyOf.charCodeAt(step) - 65];\n";
    s += "                var x:Dynamic = values[valueOf.charCodeAt(step) - 65];\n";
    s += "                switch (ops.charCodeAt(step) - 65) {\n";
    // An integral key in the int range is an int, so that the element paths take it; others stay Numbers.
    s += "                case 0:\n                    try {\n";
    s += "                        if (key < 2147483648.0) { var i:Int = Std.int(key); v[i] = x; } else untyped v[key] = x;\n";
    s += "                    } catch (e:Dynamic) {\n                        sum = Main.mix(sum, 99);\n                    }\n";
    s += "                case 1:\n                    var got:Dynamic = key < 2147483648.0 ? v[Std.int(key)] : untyped v[key];\n";
    s += "                    sum = Main.mix(sum, Main.code(got));\n";
    s += "                case 2:\n                    var f:flash.Vector<Float> = vs[4 + (w & 1)];\n";
    s += "                    var i = Std.int(key) & 7;\n";
    s += "                    if (i < f.length) {\n                        var y:Float = f[i];\n";
    s += "                        f[i] = (Math.isNaN(y) ? 0.5 : y) * 0.5 + step;\n";
    s += "                        sum = Main.mix(sum, Main.code(f[i]));\n                    }\n";
    s += "                case 3:\n                    sum = Main.mix(sum, v.length);\n";
    s += "                default:\n                    var z:Float = v[Std.int(key) & 7];\n";
    s += "                    sum = Main.mix(sum, Main.code(z));\n                }\n";
    s += "            }\n        }\n        return sum;\n    }\n}\n";
    // The model.
    uint32_t sum = 0;
    for (uint32_t r = 0; r < p.rounds; r++)
        for (uint32_t step = 0; step < p.size; step++) {
            Vec &v = vecs[which[step]];
            int64_t key = keys[key_of[step]];
            const EdgeValue &x = k_values[value_of[step]];
            switch (ops[step]) {
            case 0: {
                // Indices of 0 to 2^31 - 1 are elements: coerced, stored, the Vector grown with holes.
                // Any other key is a property of its own, stored as it is.
                if (key < 0 || key >= 2147483648LL) {
                    v.dynamic[(double)key] = element_of(x);
                    break;
                }
                Element e;
                if (!coerce_element(v.type, x, &e)) {
                    sum = mix(sum, 99);
                    break;
                }
                if ((size_t)key >= v.elements.size()) v.elements.resize((size_t)key + 1);
                v.elements[(size_t)key] = e;
                break;
            }
            case 1: {
                Element got;
                got.kind = Element::UNDEF;
                if (key < 0 || key >= 2147483648LL) {
                    auto it = v.dynamic.find((double)key);
                    if (it != v.dynamic.end()) got = it->second;
                } else if ((size_t)key < v.elements.size()) {
                    got = v.elements[(size_t)key];
                }
                sum = mix(sum, code_of(got));
                break;
            }
            case 2: {
                Vec &f = vecs[4 + (which[step] & 1)];
                int64_t i = (int64_t)(to_int32((double)key) & 7);
                if ((size_t)i < f.elements.size()) {
                    Element &e = f.elements[(size_t)i];
                    double y = e.kind == Element::NUMBER ? e.number : NAN;  // holes read NaN
                    e.kind = Element::NUMBER;
                    e.number = (std::isnan(y) ? 0.5 : y) * 0.5 + (double)step;
                    sum = mix(sum, code_of(e));
                }
                break;
            }
            case 3: sum = mix(sum, (int32_t)v.elements.size()); break;
            default: {
                size_t i = (size_t)(to_int32((double)key) & 7);
                Element got;
                got.kind = Element::UNDEF;  // past the length and holes read undefined
                if (i < v.elements.size()) got = v.elements[i];
                Element z;
                z.kind = Element::NUMBER;
                z.number = number_of(got);
                sum = mix(sum, code_of(z));
                break;
            }
            }
        }
    *expected = sum;
    return s;
}

// ---- calls ----

std::string calls_program(const std::string &id, const Program &p, uint32_t *expected) {
    Rng rng(p.seed);
    uint32_t ka = 3 + 2 * rng.below(20), kb = rng.below(64), d1 = rng.below(50), d2 = rng.below(50);
    uint32_t sort_k = 1 + 2 * rng.below(1000);
    std::string c = "K" + id;
    std::string s;
    s += "class " + c + "Base {\n    public var w:Int;\n    public function new(w:Int) {\n        this.w = w;\n    }\n";
    s += "    public function step(x:Int):Int {\n        return (x * 3 + w) & 0xFFFF;\n    }\n}\n";
    s += "class " + c + "Sub extends " + c + "Base {\n    public function new(w:Int) {\n        super(w);\n    }\n";
    s += "    override public function step(x:Int):Int {\n        return (x * 5 + w + 1) & 0xFFFF;\n    }\n}\n";
    s += "class " + c + " {\n";
    s += "    static function rec(n:Int, k:Int):Int {\n        return n < 2 ? n + k : (rec(n - 1, k) * " + std::to_string(ka) +
         " + rec(n - 2, k ^ " + std::to_string(kb) + ")) & 0xFFFFF;\n    }\n";
    s += "    static function opt(a:Int, ?b:Int = " + std::to_string(d1) + ", ?c:Int = " + std::to_string(d2) +
         "):Int {\n        return a * 7 + b * 3 + c;\n    }\n";
    s += "    static function three(a:Int, b:Int, c:Int):Int {\n        return a * 100 + b * 10 + c;\n    }\n";
    s += "    static function dive(n:Int, at:Int, catchAt:Int):Int {\n        if (n == at) throw n * 3;\n";
    s += "        if (n == catchAt) {\n            try {\n                return dive(n + 1, at, catchAt) + 1;\n";
    s += "            } catch (e:Int) {\n                return e + 1000;\n            }\n        }\n";
    s += "        return dive(n + 1, at, catchAt) + 1;\n    }\n";
    s += "    static function endless(n:Int):Int {\n        return endless(n + 1) + 1;\n    }\n";
    s += "    public static function run():Int {\n        var sum = 0;\n";
    s += "        try {\n            sum = endless(0);\n        } catch (e:Dynamic) {\n            sum = 5;\n        }\n";
    s += "        var objs:Array<" + c + "Base> = [];\n";
    s += "        for (i in 0...8) objs.push(i % 3 == 0 ? new " + c + "Sub(i) : new " + c + "Base(i));\n";
    s += "        var count:Dynamic = Reflect.makeVarArgs(function(args:Array<Dynamic>) {\n";
    s += "            var t = args.length * 1000;\n            for (a in args) t += a;\n            return t;\n        });\n";
    s += "        var three:Dynamic = Reflect.field(" + c + ", \"three\");\n";
    s += "        for (r in 0...ROUNDS) {\n            for (i in 0..." + std::to_string(p.size) + ") {\n";
    s += "                var n = (i + r) % 17;\n";
    s += "                sum = Main.mix(sum, rec(n, i & 3));\n";
    s += "                sum = Main.mix(sum, opt(i));\n                sum = Main.mix(sum, opt(i, r));\n";
    s += "                sum = Main.mix(sum, opt(i, r, n));\n";
    s += "                var few:Dynamic = untyped three(i);\n                var many:Dynamic = untyped three(i, r, n, 99, 98);\n";
    s += "                sum = Main.mix(sum, few);\n                sum = Main.mix(sum, many);\n";
    s += "                sum = Main.mix(sum, Reflect.callMethod(null, three, [n, i & 7, r & 7]));\n";
    s += "                var varargs:Dynamic = (i & 1) == 0 ? untyped count(i, n) : untyped count(i, n, r, 5);\n";
    s += "                sum = Main.mix(sum, varargs);\n";
    s += "                var o = objs[(i * 5 + r) & 7];\n                sum = Main.mix(sum, o.step(sum & 0xFF));\n";
    s += "                var at = 5 + (i * 7 + r) % 260, catchAt = (i * 13 + r * 3) % 300;\n";
    s += "                try {\n                    sum = Main.mix(sum, dive(0, at, catchAt));\n";
    s += "                } catch (e:Int) {\n                    sum = Main.mix(sum, 77 + e);\n                }\n";
    s += "            }\n            var a = [for (j in 0...12) (j * " + std::to_string(sort_k) + " + r) & 1023];\n";
    s += "            a.sort(function(x, y) return ((x * 37) & 511) - ((y * 37) & 511) != 0 ? ((x * 37) & 511) - ((y * 37) & 511) : x - y);\n";
    s += "            for (x in a) sum = Main.mix(sum, x);\n        }\n        return sum;\n    }\n}\n";
    // The model.
    std::function<int32_t(int32_t, int32_t)> rec = [&](int32_t n, int32_t k) -> int32_t {
        if (n < 2) return n + k;
        return (int32_t)(((uint32_t)rec(n - 1, k) * ka + (uint32_t)rec(n - 2, k ^ (int32_t)kb)) & 0xFFFFF);
    };
    auto opt = [&](int32_t a, int32_t b, int32_t cc) { return (int32_t)((uint32_t)a * 7u + (uint32_t)b * 3u + (uint32_t)cc); };
    auto three = [](int32_t a, int32_t b, int32_t cc) { return (int32_t)((uint32_t)a * 100u + (uint32_t)b * 10u + (uint32_t)cc); };
    struct Obj {
        bool sub;
        int32_t w;
    };
    std::vector<Obj> objs;
    for (int32_t i = 0; i < 8; i++) objs.push_back({i % 3 == 0, i});
    uint32_t sum = 5;  // the endless recursion ends with an error, caught
    for (uint32_t r = 0; r < p.rounds; r++) {
        for (uint32_t i = 0; i < p.size; i++) {
            int32_t n = (int32_t)((i + r) % 17);
            sum = mix(sum, rec(n, (int32_t)(i & 3)));
            sum = mix(sum, opt((int32_t)i, (int32_t)d1, (int32_t)d2));
            sum = mix(sum, opt((int32_t)i, (int32_t)r, (int32_t)d2));
            sum = mix(sum, opt((int32_t)i, (int32_t)r, n));
            // three(i): the missing ones are undefined, which the int operations take as 0.
            sum = mix(sum, three((int32_t)i, 0, 0));
            sum = mix(sum, three((int32_t)i, (int32_t)r, n));
            sum = mix(sum, three(n, (int32_t)(i & 7), (int32_t)(r & 7)));
            int32_t varargs = (i & 1) == 0 ? 2000 + (int32_t)i + n : 4000 + (int32_t)i + n + (int32_t)r + 5;
            sum = mix(sum, varargs);
            const Obj &o = objs[(i * 5 + r) & 7];
            int32_t x = (int32_t)(sum & 0xFF);
            sum = mix(sum, o.sub ? (x * 5 + o.w + 1) & 0xFFFF : (x * 3 + o.w) & 0xFFFF);
            int32_t at = 5 + (int32_t)((i * 7 + r) % 260), catch_at = (int32_t)((i * 13 + r * 3) % 300);
            // dive from 0: the frame at catchAt (when above the throw) catches it, each frame above adds 1.
            if (catch_at < at) sum = mix(sum, at * 3 + 1000 + catch_at);
            else sum = mix(sum, 77 + at * 3);
        }
        std::vector<int32_t> a;
        for (int32_t j = 0; j < 12; j++) a.push_back((int32_t)(((uint32_t)j * sort_k + r) & 1023));
        auto key = [](int32_t x) { return (x * 37) & 511; };
        for (size_t u = 0; u < a.size(); u++)
            for (size_t v = u + 1; v < a.size(); v++)
                if (key(a[v]) < key(a[u]) || (key(a[v]) == key(a[u]) && a[v] < a[u])) std::swap(a[u], a[v]);
        for (int32_t x : a) sum = mix(sum, x);
    }
    *expected = sum;
    return s;
}

// ---- branches ----

// The values the branches program's registers hold, by number: the script's val(k) and the model's
// number of each (ToNumber: NaN for undefined, "abc" and NaN itself).
struct BranchValue {
    const char *script;  // what val(k) returns
    double number;
};
const BranchValue k_branch_values[] = {
    {"0", 0}, {"1", 1}, {"-1", -1}, {"2", 2}, {"3", 3}, {"127", 127}, {"-127", -127}, {"128", 128},
    {"2147483647", 2147483647.0}, {"0x80000000", -2147483648.0}, {"2.5", 2.5}, {"-0.0", -0.0},
    {"-3.5", -3.5}, {"1e10", 1e10}, {"4294967301.0", 4294967301.0}, {"Math.NaN", NAN}, {"\"5\"", 5},
    {"\"-7\"", -7}, {"\"abc\"", NAN}, {"\"\"", 0}, {"null", 0}, {"true", 1}, {"false", 0},
    {"{\n                var o:Dynamic = {};\n                o.nope;\n            }", NAN}, {"new VALUE(4)", 4}, {"new VALUE(-200.5)", -200.5}, {"new VALUE(Math.NaN)", NAN},
};
const uint32_t k_branch_value_count = sizeof k_branch_values / sizeof k_branch_values[0];

std::string branches_program(const std::string &id, const Program &p, uint32_t *expected) {
    Rng rng(p.seed);
    const int32_t constants[] = {-127, -5, 0, 1, 2, 3, 100, 127};
    int32_t cs[8];
    for (int32_t &c : cs) c = constants[rng.below(8)];
    std::string c = "B" + id;
    auto n = [](int32_t v) { return std::to_string(v); };
    std::string s;
    s += "class " + c + "Value {\n    var n:Float;\n    public function new(n:Float) {\n        this.n = n;\n    }\n";
    s += "    public function valueOf():Dynamic {\n        return n;\n    }\n}\n";
    s += "class " + c + " {\n    static function val(k:Int):Dynamic {\n        switch (k) {\n";
    for (uint32_t k = 0; k < k_branch_value_count; k++) {
        std::string v = k_branch_values[k].script;
        size_t at = v.find("VALUE");
        if (at != std::string::npos) v.replace(at, 5, c + "Value");
        s += "            case " + std::to_string(k) + ": return " + v + ";\n";
    }
    s += "        }\n        return null;\n    }\n";
    // Registers 1 to 3 (getlocal_1 to _3) and 4 (getlocal 4); if gives the negated branches, while the
    // plain ones (its test is at the loop's end).
    s += "    static function rel(a:Dynamic, b:Dynamic, d:Dynamic, e:Dynamic):Int {\n        var t = 0;\n";
    const char *regs[] = {"a", "b", "d", "e"};
    const char *ops[] = {"<", "<=", ">", ">="};
    for (int32_t r = 0; r < 4; r++) {
        for (int32_t o = 0; o < 4; o++) {
            std::string test = std::string(regs[r]) + " " + ops[o] + " " + n(cs[r]);
            std::string bit = n((int32_t)(1u << (r * 8 + o))), bit2 = n((int32_t)(1u << (r * 8 + o + 4)));
            s += "        if (" + test + ") t |= " + bit + ";\n";
            s += "        while (" + test + ") {\n            t |= " + bit2 + ";\n            break;\n        }\n";
        }
    }
    s += "        return t;\n    }\n";
    // An Int register given any value (cast, no conversion): add_i and subtract_i convert it.
    s += "    static function arith(a:Dynamic, sum:Int):Int {\n        var i:Int = cast a;\n";
    s += "        sum = Main.mix(sum, i + " + n(cs[4]) + ");\n        sum = Main.mix(sum, i - " + n(cs[5]) + ");\n";
    s += "        var pad = sum & 3;\n        var j:Int = cast a;\n";
    s += "        sum = Main.mix(sum, j + " + n(cs[6]) + " + pad);\n        sum = Main.mix(sum, j - " + n(cs[7]) + " - pad);\n";
    s += "        return sum;\n    }\n";
    s += "    public static function run():Int {\n        var sum = 0;\n";
    s += "        for (r in 0...ROUNDS) {\n            for (q in 0..." + n((int32_t)p.size) + ") {\n";
    s += "                var k = (q * 7 + r * 3) % " + n((int32_t)k_branch_value_count) + ";\n";
    s += "                var a = val(k), b = val((k + 1) % " + n((int32_t)k_branch_value_count) + ");\n";
    s += "                var d = val((k + 5) % " + n((int32_t)k_branch_value_count) + "), e = val((k + 11) % " +
         n((int32_t)k_branch_value_count) + ");\n";
    s += "                sum = Main.mix(sum, rel(a, b, d, e));\n                sum = arith(b, sum);\n";
    s += "            }\n        }\n        return sum;\n    }\n}\n";
    // The model: a comparison with NaN is false either way; the int operations take ToInt32 of ToNumber.
    auto relation = [&](double x, int32_t cst) {
        uint32_t t = 0;
        double y = cst;
        if (x < y) t |= 1;
        if (x <= y) t |= 2;
        if (x > y) t |= 4;
        if (x >= y) t |= 8;
        return t | t << 4;
    };
    uint32_t sum = 0;
    uint32_t count = k_branch_value_count;
    for (uint32_t r = 0; r < p.rounds; r++) {
        for (uint32_t q = 0; q < p.size; q++) {
            uint32_t k = (q * 7 + r * 3) % count;
            uint32_t regs_k[] = {k, (k + 1) % count, (k + 5) % count, (k + 11) % count};
            uint32_t t = 0;
            for (int32_t x = 0; x < 4; x++) t |= relation(k_branch_values[regs_k[x]].number, cs[x]) << (8 * x);
            sum = mix(sum, (int32_t)t);
            int32_t i = to_int32(k_branch_values[regs_k[1]].number);
            sum = mix(sum, (int32_t)((uint32_t)i + (uint32_t)cs[4]));
            sum = mix(sum, (int32_t)((uint32_t)i - (uint32_t)cs[5]));
            int32_t pad = (int32_t)(sum & 3);
            sum = mix(sum, (int32_t)((uint32_t)i + (uint32_t)cs[6] + (uint32_t)pad));
            sum = mix(sum, (int32_t)((uint32_t)i - (uint32_t)cs[7] - (uint32_t)pad));
        }
    }
    *expected = sum;
    return s;
}

// ---- closures ----

std::string closures_program(const std::string &id, const Program &p, uint32_t *expected) {
    Rng rng(p.seed);
    uint32_t k = 1 + rng.below(40), m = 1 + rng.below(30), q = 2 + rng.below(5);
    std::string c = "F" + id;
    std::string s;
    s += "class " + c + "Box {\n    public var v:Int;\n    public function new(v:Int) {\n        this.v = v;\n    }\n";
    s += "    public function scaled(x:Int):Int {\n        return (x * v) & 0xFFFF;\n    }\n}\n";
    s += "class " + c + " {\n";
    s += "    static function compose(f:Int->Int, g:Int->Int):Int->Int {\n        return function(x) return f(g(x));\n    }\n";
    s += "    public static function run():Int {\n        var sum = 0;\n";
    s += "        for (r in 0...ROUNDS) {\n            var fs = new Array<Int->Int>();\n";
    s += "            for (i in 0..." + std::to_string(p.size) + ") {\n                var j = i * " + std::to_string(k) + " + r;\n";
    s += "                fs.push(function(x:Int) return (x * j + i) & 0xFFFF);\n            }\n";
    s += "            var count = 0;\n            var bump = function(d:Int) {\n                count += d;\n                return count;\n            };\n";
    s += "            var box = new " + c + "Box(r + " + std::to_string(m) + ");\n            var scaled = box.scaled;\n";
    s += "            var twice = compose(fs[r % fs.length], fs[(r * 7) % fs.length]);\n";
    s += "            var down:Int->Int = null;\n";
    s += "            down = function(n:Int) return n <= 0 ? 1 : (down(n - 1) * " + std::to_string(q) + " + n) & 0xFFFF;\n";
    s += "            for (i in 0...fs.length) {\n";
    s += "                sum = Main.mix(sum, fs[i](sum & 0xFF));\n";
    s += "                sum = Main.mix(sum, bump(i & 3));\n";
    s += "                sum = Main.mix(sum, scaled(i));\n";
    s += "                sum = Main.mix(sum, twice(i));\n";
    s += "            }\n            sum = Main.mix(sum, down(r % 40));\n            sum = Main.mix(sum, count);\n";
    s += "        }\n        return sum;\n    }\n}\n";
    // The model.
    uint32_t sum = 0;
    uint32_t n = p.size;
    for (uint32_t r = 0; r < p.rounds; r++) {
        auto f = [&](uint32_t i, int32_t x) {
            int32_t j = (int32_t)(i * k + r);
            return (int32_t)(((uint32_t)x * (uint32_t)j + i) & 0xFFFF);
        };
        int32_t count = 0;
        int32_t v = (int32_t)(r + m);
        uint32_t fa = r % n, fb = (r * 7) % n;
        for (uint32_t i = 0; i < n; i++) {
            sum = mix(sum, f(i, (int32_t)(sum & 0xFF)));
            count += (int32_t)(i & 3);
            sum = mix(sum, count);
            sum = mix(sum, (int32_t)(((uint32_t)i * (uint32_t)v) & 0xFFFF));
            sum = mix(sum, f(fa, f(fb, (int32_t)i)));
        }
        int32_t down = 1;
        for (int32_t d = 1; d <= (int32_t)(r % 40); d++) down = (int32_t)(((uint32_t)down * q + (uint32_t)d) & 0xFFFF);
        sum = mix(sum, down);
        sum = mix(sum, count);
    }
    *expected = sum;
    return s;
}

// ---- statics ----

// Main.code of a Number: NaN, the zeroes and the infinities by their marks, else its quadruple's int.
int32_t code_of_number(double f) {
    if (std::isnan(f)) return 17;
    if (f == 0) return std::signbit(f) ? 3 : 5;
    if (!std::isfinite(f)) return f > 0 ? 23 : 29;
    return to_int32(f * 4) & 0xFFFFFF;
}

std::string statics_program(const std::string &id, const Program &p, uint32_t *expected) {
    Rng rng(p.seed);
    double scale = 1 + rng.below(9) + 0.25;
    uint32_t k2 = rng.below(500), base = 2 + rng.below(90), at = 3 + rng.below(9);
    std::string c = "S" + id;
    std::string s;
    // The statics' class; its callers below reach it through its name with no local scope (run), one (an
    // instance method) and through a closure's captured scopes.
    s += "class " + c + "A {\n    public static var scale:Float = " + std::to_string(scale) + ";\n";
    // Its first operations are additions, which would join a String that was let through as it came.
    s += "    public static function mixf(a:Float, b:Int, c:Float):Float {\n        return (a + c) * scale + b;\n    }\n";
    s += "    public static function pick(n:Int, d:Float = 2.5):Float {\n        return n * d;\n    }\n";
    s += "    public static function twice(x:Int):Int {\n        return (x * 2 + " + std::to_string(k2) + ") & 0xFFFF;\n    }\n";
    s += "    public static function guard(x:Int):Int {\n        if (x % 13 == " + std::to_string(at) +
         ") throw x;\n        return x + 1;\n    }\n}\n";
    s += "class " + c + "B {\n    var base:Int;\n    public function new(b:Int) {\n        base = b;\n    }\n";
    s += "    public function inst(x:Int):Int {\n        return (" + c + "A.twice(x) + base) & 0xFFFF;\n    }\n";
    s += "    public function nested(x:Int):Int {\n        var f = function(y:Int) return " + c +
         "A.twice(y + x);\n        return f(x + 1);\n    }\n}\n";
    s += "class " + c + " {\n    public static function run():Int {\n        var sum = 0;\n";
    s += "        var vals:Array<Dynamic> = [3, -7, 2.5, -0.5, \"12\", \"x\", true, false, null, 2147483647, -2147483648, "
         "3000000000.0, Math.NaN];\n";
    s += "        var objs = [new " + c + "B(1), new " + c + "B(" + std::to_string(base) + ")];\n";

    s += "        for (r in 0...ROUNDS) {\n            for (i in 0..." + std::to_string(p.size) + ") {\n";
    s += "                var v:Dynamic = vals[(i + r) % vals.length];\n";
    s += "                var t:Float = " + c + "A.mixf(v, v, i);\n                sum = Main.mix(sum, Main.code(t));\n";
    // Called untyped, the arguments come as they are, for the callee's parameters to take.
    s += "                var u:Float = untyped " + c + "A.mixf(v, v, i);\n                sum = Main.mix(sum, Main.code(u));\n";
    s += "                sum = Main.mix(sum, Main.code((i & 1) == 0 ? " + c + "A.pick(i) : " + c + "A.pick(i, t)));\n";
    s += "                sum = Main.mix(sum, objs[i & 1].inst(i + r));\n";
    s += "                sum = Main.mix(sum, objs[(i >> 1) & 1].nested(i));\n";
    s += "                try {\n                    sum = Main.mix(sum, " + c + "A.guard(i + r));\n";
    s += "                } catch (e:Int) {\n                    sum = Main.mix(sum, 900 + e);\n                }\n";
    s += "            }\n        }\n        return sum;\n    }\n}\n";
    // The model: each value as a Number parameter and as an int parameter takes it.
    const double nan = std::nan("");
    const double as_number[] = {3, -7, 2.5, -0.5, 12, nan, 1, 0, 0, 2147483647.0, -2147483648.0, 3000000000.0, nan};
    const int32_t as_int[] = {3, -7, 2, 0, 12, 0, 1, 0, 0, 2147483647, (int32_t)0x80000000u, to_int32(3000000000.0), 0};
    const uint32_t n = sizeof as_int / sizeof as_int[0];
    auto twice = [&](int32_t x) { return (int32_t)(((uint32_t)x * 2u + k2) & 0xFFFF); };
    int32_t bases[2] = {1, (int32_t)base};
    uint32_t sum = 0;
    for (uint32_t r = 0; r < p.rounds; r++) {
        for (uint32_t i = 0; i < p.size; i++) {
            uint32_t w = (i + r) % n;
            double t = (as_number[w] + (double)i) * scale + (double)as_int[w];
            sum = mix(sum, code_of_number(t));
            sum = mix(sum, code_of_number(t));
            sum = mix(sum, code_of_number((i & 1) == 0 ? (double)i * 2.5 : (double)i * t));
            sum = mix(sum, (twice((int32_t)(i + r)) + bases[i & 1]) & 0xFFFF);
            sum = mix(sum, twice((int32_t)(2 * i + 1)));
            uint32_t x = i + r;
            sum = mix(sum, x % 13 == at ? (int32_t)(900 + x) : (int32_t)(x + 1));
        }
    }
    *expected = sum;
    return s;
}

// Object literals: size sites, each a literal of one to ten names (a sparse pick of sixteen) holding an
// int of the round and the site, a String of the round or an object of its own, read back, enumerated,
// written to and some kept to the end, when they are read again.
std::string literals_program(const std::string &id, const Program &p, uint32_t *expected) {
    Rng rng(p.seed);
    struct Field {
        uint32_t name, kind, a, b;  // kind 0: (r * a + b) & 0xFFFF; 1: "t" + r; 2: {inner: r + a}
    };
    std::vector<std::vector<Field>> sites(p.size);
    for (auto &fields : sites) {
        uint32_t n = 1 + rng.below(10);
        uint32_t used = 0;
        while (fields.size() < n) {
            uint32_t name = rng.below(16);
            if (used & (1u << name)) continue;
            used |= 1u << name;
            fields.push_back({name, rng.below(3), 1 + rng.below(97), rng.below(1000)});
        }
    }
    auto name_of = [](uint32_t i) { return "q" + std::to_string(i); };
    // One read site for a few names meets the objects of every literal (their tables laid out apart), and
    // each object again once its last name was deleted and added back.
    const uint32_t peeked[] = {1, 3, 6, 11};
    std::string s = "class L" + id + " {\n";
    s += "    static function code(v:Dynamic):Int {\n        if (v == null) return 11;\n";
    s += "        if (Std.isOfType(v, String)) return v.length;\n        if (Std.isOfType(v, Int)) return v;\n";
    s += "        return v.inner;\n    }\n";
    s += "    static function peek(o:Dynamic):Int {\n        var s = 0;\n";
    for (uint32_t name : peeked) s += "        s = Main.mix(s, code(o." + name_of(name) + "));\n";
    // A name no object holds, which Object's prototype holds in the second round only.
    s += "        return Main.mix(s, code(o.z" + id + "));\n    }\n";
    s += "    public static function run():Int {\n        var sum = 0;\n";
    s += "        var orders = new Array<String>();\n";
    for (uint32_t site = 0; site < p.size; site++) s += "        var k" + std::to_string(site) + " = new Array<Dynamic>();\n";
    s += "        for (r in 0...ROUNDS) {\n";
    s += "            var proto:Dynamic = untyped __global__[\"Object\"].prototype;\n";
    s += "            if (r == 1) Reflect.setField(proto, \"z" + id + "\", 5);\n";
    s += "            if (r == 2) Reflect.deleteField(proto, \"z" + id + "\");\n";
    for (uint32_t site = 0; site < p.size; site++) {
        const auto &fields = sites[site];
        s += "            {\n                var o:Dynamic = {";
        for (size_t j = 0; j < fields.size(); j++) {
            const Field &f = fields[j];
            s += (j ? ", " : "") + name_of(f.name) + ": ";
            if (f.kind == 0) s += "(r * " + std::to_string(f.a) + " + " + std::to_string(f.b) + ") & 0xFFFF";
            else if (f.kind == 1) s += "\"t\" + r";
            else s += "{inner: r + " + std::to_string(f.a) + "}";
        }
        s += "};\n";
        std::string site_text = std::to_string(site);
        s += "                var order = Reflect.fields(o).join(\",\");\n";
        s += "                if (r == 0) orders[" + site_text + "] = order;\n";
        s += "                sum = Main.mix(sum, order == orders[" + site_text + "] ? Reflect.fields(o).length : -1);\n";
        for (const Field &f : fields) {
            std::string read = "o." + name_of(f.name);
            if (f.kind == 0) s += "                sum = Main.mix(sum, " + read + ");\n";
            else if (f.kind == 1) s += "                sum = Main.mix(sum, " + read + ".length);\n";
            else s += "                sum = Main.mix(sum, " + read + ".inner);\n";
        }
        s += "                sum = Main.mix(sum, peek(o));\n";
        // A write to this object alone: the next run's literal has its own value again.
        s += "                o." + name_of(fields[0].name) + " = 999;\n";
        const Field &last = fields.back();
        if (fields.size() > 1 && last.kind == 0) {
            std::string quoted = "\"" + name_of(last.name) + "\"";
            s += "                Reflect.deleteField(o, " + quoted + ");\n                sum = Main.mix(sum, peek(o));\n";
            s += "                Reflect.setField(o, " + quoted + ", (r * " + std::to_string(last.a) + " + " +
                 std::to_string(last.b) + ") & 0xFFFF);\n                sum = Main.mix(sum, peek(o));\n";
        }
        s += "                if (r % 3 == " + std::to_string(site % 3) + ") k" + site_text + ".push(o);\n            }\n";
    }
    s += "        }\n";
    // The kept objects read again: the written name gives 999, the others what they were made with.
    for (uint32_t site = 0; site < p.size; site++) {
        s += "        for (o in k" + std::to_string(site) + ") {\n";
        s += "            sum = Main.mix(sum, o." + name_of(sites[site][0].name) + ");\n";
        for (size_t j = 1; j < sites[site].size(); j++) {
            const Field &f = sites[site][j];
            std::string read = "o." + name_of(f.name);
            s += "            sum = Main.mix(sum, " + read + (f.kind == 0 ? "" : f.kind == 1 ? ".length" : ".inner") + ");\n";
        }
        s += "        }\n";
    }
    s += "        return sum;\n    }\n}\n";
    // The model.
    uint32_t sum = 0;
    auto digits = [](uint32_t r) { return (int32_t)std::to_string(r).size(); };
    auto value = [&](const Field &f, uint32_t r) {
        return f.kind == 0 ? (int32_t)((r * f.a + f.b) & 0xFFFF) : f.kind == 1 ? 1 + digits(r) : (int32_t)(r + f.a);
    };
    // peek's answer with the first name written (999) or not, and the last one deleted or not.
    auto peek = [&](const std::vector<Field> &fields, uint32_t r, bool written, bool deleted) {
        uint32_t s = 0;
        for (uint32_t name : peeked) {
            int32_t c = 11;
            for (size_t j = 0; j < fields.size(); j++) {
                if (fields[j].name != name || (deleted && j + 1 == fields.size())) continue;
                c = written && j == 0 ? 999 : value(fields[j], r);
            }
            s = mix(s, c);
        }
        return (int32_t)mix(s, r == 1 ? 5 : 11);
    };
    for (uint32_t r = 0; r < p.rounds; r++)
        for (uint32_t site = 0; site < p.size; site++) {
            const auto &fields = sites[site];
            // The enumeration meets the prototype's name too while it is there: the order differs then.
            sum = mix(sum, r == 1 ? -1 : (int32_t)fields.size());
            for (const Field &f : fields) sum = mix(sum, value(f, r));
            sum = mix(sum, peek(fields, r, false, false));
            if (fields.size() > 1 && fields.back().kind == 0) {
                sum = mix(sum, peek(fields, r, true, true));
                sum = mix(sum, peek(fields, r, true, false));
            }
        }
    for (uint32_t site = 0; site < p.size; site++)
        for (uint32_t r = 0; r < p.rounds; r++) {
            if (r % 3 != site % 3) continue;
            sum = mix(sum, 999);
            for (size_t j = 1; j < sites[site].size(); j++) sum = mix(sum, value(sites[site][j], r));
        }
    *expected = sum;
    return s;
}

// ---- fields ----

// The values stored into the fields, through an untyped variable: what an int, uint, Number and String
// field (or a setter's int parameter) makes of each.
const char k_field_values[] = "[3, -7, 2.5, \"12\", true, null, 3000000000.0, -0.5, \"x\"]";
const double k_field_numbers[] = {3, -7, 2.5, 12, 1, 0, 3000000000.0, -0.5, NAN};
const char *const k_field_strings[] = {"3", "-7", "2.5", "12", "true", nullptr, "3000000000", "-0.5", "x"};
const uint32_t k_field_value_count = 9;

// One object as the model holds it: its class (-1: the class with getters and setters), its fields.
struct FieldObject {
    int c;
    int32_t n;
    double u, x;
    int s;       // the index of the String's value, -1 null
    int32_t o;   // the id of the SubItem held, -1 null
    int32_t d;   // the id of the Item held, -1 null
};

int32_t string_code(const char *t) {
    if (!t) return 11;
    int32_t length = (int32_t)std::strlen(t);
    return length * 7 + (length ? t[0] : 0);
}

std::string fields_program(const std::string &id, const Program &p, uint32_t *expected) {
    Rng rng(p.seed);
    // Classes with the same fields: roots of their own (their own fields before them, so the fields' places
    // differ) and subclasses at different depths; the getter class answers n and x through a getter and a
    // setter, its n's getter throwing for some values.
    uint32_t count = 1 + rng.below(5), modulus = 3 + rng.below(5), thrown = rng.below(3);
    std::vector<int> base(count), root(count);
    std::vector<uint32_t> pads(count);
    for (uint32_t c = 0; c < count; c++) {
        base[c] = c > 0 && rng.below(3) ? (int)rng.below(c) : -1;
        root[c] = base[c] < 0 ? (int)c : root[base[c]];
        pads[c] = rng.below(4);
    }
    std::string r = "R" + id + "_", q = "Q" + id;
    std::string s;
    for (uint32_t c = 0; c < count; c++) {
        std::string name = r + std::to_string(c);
        s += "class " + name + (base[c] < 0 ? "" : " extends " + r + std::to_string(base[c])) + " {\n";
        for (uint32_t j = 0; j < pads[c]; j++) s += "    public var p" + std::to_string(c) + "_" + std::to_string(j) + ":Int = " + std::to_string(j) + ";\n";
        if (base[c] < 0)
            s += "    public var n:Int;\n    public var u:UInt;\n    public var x:Float;\n    public var s:String;\n"
                 "    public var o:Item;\n    public var d:Dynamic;\n";
        s += "    public function new(a:Int) {\n";
        s += base[c] < 0 ? "        n = a;\n        u = a;\n        x = a + 0.5;\n" : "        super(a);\n";
        s += "    }\n}\n";
    }
    s += "class " + q + " {\n    var _n:Int;\n    var _x:Float;\n    public var u:UInt;\n    public var s:String;\n"
         "    public var o:Item;\n    public var d:Dynamic;\n";
    s += "    public function new(a:Int) {\n        _n = a;\n        u = a;\n        _x = a + 0.5;\n    }\n";
    s += "    @:getter(n) function get_n():Int {\n        if (_n % " + std::to_string(modulus) + " == " + std::to_string(thrown) +
         ") throw \"odd\";\n        return _n;\n    }\n";
    s += "    @:setter(n) function set_n(v:Int):Void {\n        _n = v ^ 1;\n    }\n";
    s += "    @:getter(x) function get_x():Float {\n        return _x * 2;\n    }\n";
    s += "    @:setter(x) function set_x(v:Float):Void {\n        _x = v;\n    }\n}\n";
    std::vector<int64_t> kinds, as;
    for (uint32_t i = 0; i < p.size; i++) {
        kinds.push_back(rng.below(count + 1));  // count: the getter class
        as.push_back(rng.below(256));
    }
    s += "class D" + id + " {\n    static function make(kind:Int, a:Int):Dynamic {\n        switch (kind) {\n";
    for (uint32_t c = 0; c < count; c++) s += "        case " + std::to_string(c) + ": return new " + r + std::to_string(c) + "(a);\n";
    s += "        default: return new " + q + "(a);\n        }\n    }\n";
    s += "    public static function run():Int {\n";
    s += "        var kinds = " + list_of(kinds) + ";\n        var as = " + list_of(as) + ";\n";
    s += "        var vals:Array<Dynamic> = " + std::string(k_field_values) + ";\n";
    s += "        var objs = new Array<Dynamic>();\n";
    s += "        for (i in 0...kinds.length) objs.push(make(kinds[i], as[i]));\n";
    s += "        var sum = 0;\n        for (r in 0...ROUNDS) {\n            for (i in 0...objs.length) {\n";
    s += "                var o:Dynamic = objs[i];\n";
    s += "                try {\n                    sum = Main.mix(sum, o.n);\n                } catch (e:String) {\n"
         "                    sum = Main.mix(sum, 777);\n                }\n";
    s += "                sum = Main.mix(sum, Std.int(o.x * 4));\n";
    s += "                sum = Main.mix(sum, Std.int(o.u / 2));\n";
    s += "                sum = Main.mix(sum, Main.code(o.s));\n";
    s += "                sum = Main.mix(sum, o.o == null ? 13 : o.o.id);\n";
    s += "                sum = Main.mix(sum, o.d == null ? 19 : o.d.id);\n";
    // Typed reads through the first class, at one site, of its subclasses at their depths; the typed
    // variable's coercion refuses the objects of the other classes.
    s += "                try {\n                    var b:" + r + "0 = o;\n"
         "                    sum = Main.mix(sum, b.n ^ Std.int(b.x));\n                } catch (e:Dynamic) {\n"
         "                    sum = Main.mix(sum, 333);\n                }\n";
    s += "                var w = (i * 3 + r) % " + std::to_string(k_field_value_count) + ";\n";
    s += "                var v:Dynamic = vals[w];\n";
    s += "                o.n = v;\n                o.u = v;\n                o.x = v;\n                o.s = v;\n";
    // A young SubItem, null, or an Other that the Item field refuses; a young Item into the untyped field.
    s += "                var no:Dynamic = null;\n";
    s += "                if (w % 3 == 0) no = new Other(); else if (w % 3 == 1) no = new SubItem(r + i);\n";
    s += "                try {\n                    o.o = no;\n                } catch (e:Dynamic) {\n"
         "                    sum = Main.mix(sum, 555);\n                }\n";
    s += "                o.d = new Item(i * 7 + r);\n";
    s += "            }\n        }\n        return sum;\n    }\n}\n";
    // The model.
    std::vector<FieldObject> objs;
    for (uint32_t i = 0; i < p.size; i++) {
        int c = kinds[i] == (int64_t)count ? -1 : (int)kinds[i];
        int32_t a = (int32_t)as[i];
        objs.push_back({c, a, (double)a, a + 0.5, -1, -1, -1});
    }
    uint32_t sum = 0;
    for (uint32_t round = 0; round < p.rounds; round++) {
        for (uint32_t i = 0; i < p.size; i++) {
            FieldObject &o = objs[i];
            bool getters = o.c < 0;
            sum = mix(sum, getters && o.n % (int32_t)modulus == (int32_t)thrown ? 777 : o.n);
            sum = mix(sum, to_int32((getters ? o.x * 2 : o.x) * 4));
            sum = mix(sum, to_int32(o.u / 2));
            sum = mix(sum, string_code(o.s < 0 ? nullptr : k_field_strings[o.s]));
            sum = mix(sum, o.o < 0 ? 13 : o.o);
            sum = mix(sum, o.d < 0 ? 19 : o.d);
            sum = mix(sum, !getters && root[o.c] == 0 ? o.n ^ to_int32(o.x) : 333);
            uint32_t w = (i * 3 + round) % k_field_value_count;
            double v = k_field_numbers[w];
            o.n = getters ? to_int32(v) ^ 1 : to_int32(v);
            o.u = to_uint32(v);
            o.x = v;
            o.s = k_field_strings[w] ? (int)w : -1;
            if (w % 3 == 0) sum = mix(sum, 555);
            else o.o = w % 3 == 1 ? (int32_t)(round + i) : -1;
            o.d = (int32_t)(i * 7 + round);
        }
    }
    *expected = sum;
    return s;
}

// ---- the movie ----

const char k_main_head[] = R"(// Written by make_fastpath_movies: programs that drive the interpreter's fast paths, each tracing its sum.
class Item {
    public var id:Int;
    public function new(id:Int) {
        this.id = id;
    }
}

class SubItem extends Item {
    public function new(id:Int) {
        super(id);
    }
}

class Other {
    public function new() {}
}

class Main {
    public static inline function mix(sum:Int, x:Int):Int {
        return (sum * 31 + x) & 0x3FFFFFFF;
    }

    // What an element read through an untyped variable gives, as a number.
    public static function code(x:Dynamic):Int {
        if (x == null) return 11;
        if (Std.isOfType(x, String)) {
            var s:String = x;
            return s.length * 7 + (s.length > 0 ? s.charCodeAt(0) : 0);
        }
        if (Std.isOfType(x, Bool)) return x ? 43 : 47;
        if (Std.isOfType(x, SubItem)) return 53 + x.id;
        if (Std.isOfType(x, Item)) return 41 + x.id;
        if (Std.isOfType(x, Other)) return 61;
        var f:Float = x;
        if (Math.isNaN(f)) return 17;
        if (f == 0) return 1 / f < 0 ? 3 : 5;
        if (!Math.isFinite(f)) return f > 0 ? 23 : 29;
        return Std.int(f * 4) & 0xFFFFFF;
    }

    // One program a frame, so that each has the script time of a frame to itself.
    static function main() {
        var next = 0;
        var root = flash.Lib.current;
        function frame(e:flash.events.Event) {
            if (next < programs.length) programs[next++]();
            if (next == programs.length) root.removeEventListener(flash.events.Event.ENTER_FRAME, frame);
        }
        root.addEventListener(flash.events.Event.ENTER_FRAME, frame);
    }

    static function run(name:String, program:Void->Int) {
        try {
            Out.line("fastpath " + name + " " + program());
        } catch (e:Dynamic) {
            Out.line("fastpath " + name + " failed: " + Std.string(e));
        }
    }

    static var programs:Array<Void->Void> = [
)";

// The movie in OUT_DIR/NAME, or with its programs' rounds divided by share in OUT_DIR/NAME_stress.
bool write_movie(const std::string &dir, const Movie &movie, uint32_t share) {
    // lumo-play plays 8 frames: the start-up and one for each program.
    if (movie.programs.size() > 7) {
        std::fprintf(stderr, "make_fastpath_movies: movie %s has more than 7 programs\n", movie.name);
        return false;
    }
    std::string classes, list, expected;
    for (size_t i = 0; i < movie.programs.size(); i++) {
        Program p = movie.programs[i];
        p.rounds = p.rounds / share > 0 ? p.rounds / share : 1;
        if (p.seed == 0 || p.size == 0) {
            std::fprintf(stderr, "make_fastpath_movies: a program of %s is out of range\n", movie.name);
            return false;
        }
        std::string id = std::to_string(i);
        std::string name = std::string(k_family_names[p.family]) + "-" + std::to_string(p.seed);
        uint32_t sum = 0;
        std::string code;
        switch (p.family) {
        case SITES: code = sites_program(id, p, &sum); break;
        case VECTORS: code = vectors_program(id, p, &sum); break;
        case CALLS: code = calls_program(id, p, &sum); break;
        case STATICS: code = statics_program(id, p, &sum); break;
        case CLOSURES: code = closures_program(id, p, &sum); break;
        case FIELDS: code = fields_program(id, p, &sum); break;
        case BRANCHES: code = branches_program(id, p, &sum); break;
        default: code = literals_program(id, p, &sum); break;
        }
        // Each program's class reads its rounds as a constant.
        std::string rounds = "ROUNDS";
        for (size_t at = code.find(rounds); at != std::string::npos; at = code.find(rounds, at))
            code.replace(at, rounds.size(), std::to_string(p.rounds));
        classes += code;
        const char *runner[] = {"P", "V", "K", "F", "S", "L", "D", "B"};
        list += "        function() run(\"" + name + "\", " + runner[p.family] + id + ".run),\n";
        expected += "fastpath " + name + " " + std::to_string(sum) + "\n";
    }
    std::string source = k_main_head + list + "    ];\n}\n\n" + classes;
    std::string folder = dir + "/" + movie.name + (share > 1 ? "_stress" : "");
    return movie_generator::write_movie_files("make_fastpath_movies", folder, source, expected);
}

}  // namespace

int main(int argc, char **argv) {
    return movie_generator::run("make_fastpath_movies", argc, argv, movies(),
                                [](const std::string &dir, const Movie &m) { return write_movie(dir, m, 1) && write_movie(dir, m, STRESS_SHARE); });
}
