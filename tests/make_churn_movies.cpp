// Writes the churn movies: Haxe programs that keep a set of containers of mixed kinds alive (int and Number
// Vectors, Arrays of Numbers, Strings, linked records of Numbers and Strings, dynamic objects) and replace
// random ones many times, each adding up what it reads of every container it replaces and, at the end, of
// every container left, and tracing the sum; and programs of names made at run time ("n" and a number)
// kept by the prototypes of Object, String, Array and a class, by object literals, a plain object and a
// Dictionary: stored, deleted, stored again, read by their texts as own properties and along prototypes,
// counted by for-in, with garbage of other names between. The expected lines come from this program's
// own model of the same computation (the same random numbers, sizes, contents and sums), so a container or
// a name that the collector loses, moves wrongly or lets be overwritten shows as a wrong sum or a script
// error.
//   make_churn_movies OUT_DIR MOVIE...
// writes OUT_DIR/MOVIE/Main.hx, Out.hx and expected.txt, and the same in OUT_DIR/MOVIE_stress with an
// eighth of the rounds and a quarter of the sizes, for each movie named (every movie when none is). The
// folders must exist.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/movie_generator.h"

namespace {

enum Kind { INT_VECTOR, NUMBER_VECTOR, NUMBER_ARRAY, STRING, RECORDS, DYNAMIC, KIND_COUNT };

// The constants the script and the model share.
enum {
    STRIDE = 61,        // the elements of a Vector or Array that are written and read: every 61st and the last
    BASE_UNITS = 4608,  // the text the Strings are cut from
    STARTS = 512,       // Strings start within the text's first 512 units
    MAX_LINKS = 12,
    MAX_FIELDS = 16,
    SUM_MASK = 0xFFFFFFF,
    STRESS_SHARE = 8    // the stress variant's share of the rounds
};

struct Program {
    const char *name;
    uint32_t seed;           // of the random numbers (not 0)
    uint32_t alive;          // containers kept
    uint32_t rounds;         // replacements
    uint32_t max_elements;   // Vectors and Arrays: 1 to this many elements
    uint32_t max_units;      // Strings: 1 to this many units (at most BASE_UNITS - STARTS)
    std::vector<int> kinds;  // the kinds chosen among, at random
};

// A program of names: each round picks a holder among those listed (numbers of the script's holders: 0
// Object.prototype, 1 String.prototype, 2 Array.prototype, 3 the class Keyed's prototype, 4 and 5 object
// literals, 6 a plain object, 7 a Dictionary), one of keys names and what to do with it; a collection
// every gc_every rounds.
struct NameProgram {
    const char *name;
    uint32_t seed;
    uint32_t rounds;
    uint32_t keys;
    std::vector<int> holders;  // each once
    uint32_t gc_every;
};

enum { HOLDERS = 8, PROTOTYPES = 4 };

struct Movie {
    const char *name;
    std::vector<Program> programs;
    std::vector<NameProgram> names;
};

const std::vector<int> k_all = {INT_VECTOR, NUMBER_VECTOR, NUMBER_ARRAY, STRING, RECORDS, DYNAMIC};

// Live sets from 200 to 8000 containers, elements up to 8192 (64 KB Vectors) and Strings up to 4 KB. Each
// movie is also written with an eighth of the rounds and a quarter of the sizes, for the runs under the
// stress mode.
const std::vector<Movie> &movies() {
    static const std::vector<Movie> list = {
        {"churn_vectors",
         {{"int-vectors-500", 12345, 500, 20000, 2048, 16, {INT_VECTOR}},
          {"int-vectors-200-large", 777, 200, 6000, 8192, 16, {INT_VECTOR}},
          {"number-vectors-300", 4242, 300, 10000, 2048, 16, {NUMBER_VECTOR}},
          {"vectors-and-arrays-1000", 99, 1000, 12000, 1024, 16, {INT_VECTOR, NUMBER_VECTOR, NUMBER_ARRAY}}},
         {}},
        {"churn_mixed",
         {{"mixed-200-large", 31337, 200, 6000, 8192, 4096, k_all},
          {"mixed-800", 5, 800, 12000, 2048, 2048, k_all},
          {"mixed-2000", 271828, 2000, 15000, 512, 1024, k_all},
          {"mixed-no-vectors-1500", 1618, 1500, 12000, 1024, 3000, {NUMBER_ARRAY, STRING, RECORDS, DYNAMIC}}},
         {}},
        {"churn_many",
         {{"mixed-8000-small", 8191, 8000, 30000, 64, 64, k_all},
          {"records-and-objects-5000", 65537, 5000, 25000, 16, 32, {RECORDS, DYNAMIC}},
          {"strings-and-vectors-4000", 2024, 4000, 20000, 256, 512, {INT_VECTOR, STRING, NUMBER_VECTOR}}},
         {}},
        // Tables of up to 64, 300 and 1000 names (copied as they grow, the prototypes' with their flags of
        // names that are not enumerable) and a few names deleted and stored again all the time.
        {"churn_names",
         {},
         {{"prototypes-64", 7, 16000, 64, {0, 1, 2, 3}, 1000},
          {"literals-and-dictionary-300", 99, 12000, 300, {4, 5, 6, 7, 0}, 2000},
          {"all-holders-1000", 2024, 30000, 1000, {0, 1, 2, 3, 4, 5, 6, 7}, 3000},
          {"few-names-16", 31, 16000, 16, {3, 7, 1, 5, 0, 6, 2, 4}, 500}}},
    };
    return list;
}

// ---- the model ----

struct Model {
    uint32_t x = 1;
    uint32_t stamp = 0;
    uint32_t max_elements = 1, max_units = 1;

    uint32_t rnd(uint32_t m) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (x >> 1) % m;
    }
    static uint32_t base_unit(uint32_t j) { return 97 + (j * 7) % 26; }

    // What the script's sig() returns for the container its make() makes, made now.
    uint32_t make(int kind) {
        uint32_t r = stamp;
        stamp = (stamp + 1) & 0xFFFFF;
        switch (kind) {
        case INT_VECTOR:
        case NUMBER_VECTOR: {
            // Every STRIDE-th element holds (r + 3p) & 0xFFFF and then the last (r + n) & 0xFFFF, those of a
            // Number Vector plus 0.5 and read back doubled.
            uint32_t n = 1 + rnd(max_elements), s = n;
            auto value = [&](uint32_t p) -> uint32_t {
                uint32_t v = p == n - 1 ? (r + n) & 0xFFFF : (r + p * 3) & 0xFFFF;
                return kind == INT_VECTOR ? v : 2 * v + 1;
            };
            for (uint32_t p = 0; p < n; p += STRIDE) s += value(p);
            return s + value(n - 1);
        }
        case NUMBER_ARRAY: {
            // Element j is ((r + j) & 0xFF) + 0.25, read back times 4.
            uint32_t n = 1 + rnd(max_elements), s = n;
            auto value = [&](uint32_t j) { return 4 * ((r + j) & 0xFF) + 1; };
            for (uint32_t p = 0; p < n; p += STRIDE) s += value(p);
            return s + value(n - 1);
        }
        case STRING: {
            uint32_t start = rnd(STARTS);
            uint32_t n = 1 + rnd(max_units);
            return n + base_unit(start) + base_unit(start + n / 2) + base_unit(start + n - 1);
        }
        case RECORDS: {
            uint32_t links = 1 + rnd(MAX_LINKS), s = 0;
            for (uint32_t j = 0; j < links; j++) {
                std::string text = "s" + std::to_string((r + j) & 1023);
                s += 4 * ((r + j) & 0xFFFF) + 1 + (uint32_t)text.size() + (uint32_t)(unsigned char)text.back();
            }
            return s;
        }
        default: {
            // Field j: (r + j) & 0xFFFF, for odd j plus 0.5; read back doubled.
            uint32_t n = 1 + rnd(MAX_FIELDS), s = n;
            for (uint32_t j = 0; j < n; j++) s += 2 * ((r + j) & 0xFFFF) + (j & 1);
            return s;
        }
        }
    }

    // What the script's runNames() traces for the program.
    uint32_t run_names(const NameProgram &p) {
        x = p.seed;
        stamp = 0;
        std::map<uint32_t, uint32_t> held[HOLDERS];  // name number -> value
        uint32_t sum = 0, count = (uint32_t)p.holders.size();
        for (uint32_t round = 0; round < p.rounds; round++) {
            int id = p.holders[rnd(count)];
            uint32_t key = rnd(p.keys), a = rnd(16);
            auto &h = held[id];
            if (a < 7) {
                h[key] = stamp;
                stamp = (stamp + 1) & 0xFFFFF;
            } else if (a < 9) {
                h.erase(key);
            } else if (a < 11) {
                auto found = h.find(key);
                sum += found != h.end() ? found->second : 1;
            } else if (a < 13) {
                // A fresh value whose first prototype is the holder (Object.prototype's: a plain object),
                // or the holder itself; then Object.prototype.
                uint32_t v = 2;
                auto found = h.find(key);
                if (found != h.end()) {
                    v = found->second;
                } else if (id != 0) {
                    auto base = held[0].find(key);
                    if (base != held[0].end()) v = base->second;
                }
                sum += v;
            } else if (a == 13) {
                sum += 3 * (uint32_t)h.size();
            } else if (a == 14) {
                if (id >= PROTOTYPES) h.clear();
            } else {
                stamp = (stamp + 1) & 0xFFFFF;
            }
            sum &= SUM_MASK;
        }
        for (int id : p.holders) {
            sum = (sum + 3 * (uint32_t)held[id].size()) & SUM_MASK;
            for (const auto &kv : held[id]) sum = (sum + kv.second) & SUM_MASK;
        }
        return sum;
    }

    uint32_t run(const Program &p) {
        x = p.seed;
        stamp = 0;
        max_elements = p.max_elements;
        max_units = p.max_units;
        std::vector<uint32_t> sig(p.alive);
        uint32_t kinds = (uint32_t)p.kinds.size();
        for (uint32_t i = 0; i < p.alive; i++) sig[i] = make(p.kinds[rnd(kinds)]);
        uint32_t sum = 0;
        for (uint32_t round = 0; round < p.rounds; round++) {
            uint32_t i = rnd(p.alive);
            sum = (sum + sig[i]) & SUM_MASK;
            sig[i] = make(p.kinds[rnd(kinds)]);
        }
        for (uint32_t i = 0; i < p.alive; i++) sum = (sum + sig[i]) & SUM_MASK;
        return sum;
    }
};

// ---- the script ----

const char k_engine[] = R"(// Written by make_churn_movies: churn programs of mixed containers, each tracing the sum of what it read.
class Rec {
    public var num:Float;
    public var str:String;
    public var next:Rec;

    public function new(num:Float, str:String, next:Rec) {
        this.num = num;
        this.str = str;
        this.next = next;
    }
}

class Keyed {
    public function new() {}
}

class Main {
    static var x:Int = 1;
    static var stamp:Int = 0;
    static var maxElements:Int = 1;
    static var maxUnits:Int = 1;
    static var base:String;
    static var keys:Array<String>;
    static var holders:Array<Dynamic>;

    static inline function rnd(m:Int):Int {
        x ^= x << 13;
        x ^= x >>> 17;
        x ^= x << 5;
        return (x >>> 1) % m;
    }

    // A container of the kind: 0 Vector<Int>, 1 Vector<Float>, 2 Array<Float>, 3 String, 4 records,
    // 5 a dynamic object.
    static function make(kind:Int):Dynamic {
        var r = stamp;
        stamp = (stamp + 1) & 0xFFFFF;
        switch (kind) {
        case 0:
            var n = 1 + rnd(maxElements);
            var v = new haxe.ds.Vector<Int>(n);
            var p = 0;
            while (p < n) {
                v[p] = (r + p * 3) & 0xFFFF;
                p += STRIDE;
            }
            v[n - 1] = (r + n) & 0xFFFF;
            return v;
        case 1:
            var n = 1 + rnd(maxElements);
            var v = new haxe.ds.Vector<Float>(n);
            var p = 0;
            while (p < n) {
                v[p] = ((r + p * 3) & 0xFFFF) + 0.5;
                p += STRIDE;
            }
            v[n - 1] = ((r + n) & 0xFFFF) + 0.5;
            return v;
        case 2:
            var n = 1 + rnd(maxElements);
            var a = new Array<Float>();
            for (j in 0...n) a.push(((r + j) & 0xFF) + 0.25);
            return a;
        case 3:
            var start = rnd(STARTS);
            var n = 1 + rnd(maxUnits);
            return base.substr(start, n);
        case 4:
            var links = 1 + rnd(MAX_LINKS);
            var head:Rec = null;
            for (j in 0...links) head = new Rec(((r + j) & 0xFFFF) + 0.25, "s" + ((r + j) & 1023), head);
            return head;
        default:
            var n = 1 + rnd(MAX_FIELDS);
            var o:Dynamic = {};
            for (j in 0...n) {
                if ((j & 1) == 0)
                    Reflect.setField(o, keys[j], (r + j) & 0xFFFF);
                else
                    Reflect.setField(o, keys[j], ((r + j) & 0xFFFF) + 0.5);
            }
            Reflect.setField(o, "n", n);
            return o;
        }
    }

    // What is read of a container of the kind.
    static function sig(kind:Int, o:Dynamic):Int {
        switch (kind) {
        case 0:
            var v:haxe.ds.Vector<Int> = cast o;
            var n = v.length, s = v.length, p = 0;
            while (p < n) {
                s += v[p];
                p += STRIDE;
            }
            return s + v[n - 1];
        case 1:
            var v:haxe.ds.Vector<Float> = cast o;
            var n = v.length, s = v.length, p = 0;
            while (p < n) {
                s += Std.int(v[p] * 2);
                p += STRIDE;
            }
            return s + Std.int(v[n - 1] * 2);
        case 2:
            var a:Array<Float> = cast o;
            var n = a.length, s = a.length, p = 0;
            while (p < n) {
                s += Std.int(a[p] * 4);
                p += STRIDE;
            }
            return s + Std.int(a[n - 1] * 4);
        case 3:
            var t:String = cast o;
            var n = t.length;
            return n + t.charCodeAt(0) + t.charCodeAt(n >> 1) + t.charCodeAt(n - 1);
        case 4:
            var h:Rec = cast o;
            var s = 0;
            while (h != null) {
                s += Std.int(h.num * 4) + h.str.length + h.str.charCodeAt(h.str.length - 1);
                h = h.next;
            }
            return s;
        default:
            var n:Int = Reflect.field(o, "n");
            var s = n;
            for (j in 0...n) {
                var f:Float = Reflect.field(o, keys[j]);
                s += Std.int(f * 2);
            }
            return s;
        }
    }

    static function run(name:String, seed:Int, alive:Int, rounds:Int, elements:Int, units:Int, kinds:Array<Int>) {
        x = seed;
        stamp = 0;
        maxElements = elements;
        maxUnits = units;
        try {
            var keep = new Array<Dynamic>();
            var kindOf = new haxe.ds.Vector<Int>(alive);
            for (i in 0...alive) {
                var k = kinds[rnd(kinds.length)];
                kindOf[i] = k;
                keep.push(make(k));
            }
            var sum = 0;
            for (round in 0...rounds) {
                var i = rnd(alive);
                sum = (sum + sig(kindOf[i], keep[i])) & SUM_MASK;
                var k = kinds[rnd(kinds.length)];
                keep[i] = make(k);
                kindOf[i] = k;
            }
            for (i in 0...alive) sum = (sum + sig(kindOf[i], keep[i])) & SUM_MASK;
            Out.line("churn " + name + " " + sum);
        } catch (e:Dynamic) {
            Out.line("churn " + name + " failed: " + Std.string(e));
        }
    }

    // The holders of names: the prototypes of Object, String, Array and Keyed, two object literals, a plain
    // object, a Dictionary.
    static function freshHolder(id:Int):Dynamic {
        switch (id) {
        case 0: return untyped __global__["Object"].prototype;
        case 1: return untyped __global__["String"].prototype;
        case 2: return untyped __global__["Array"].prototype;
        case 3: return untyped Keyed.prototype;
        case 4: return {a: 1, b: 2};
        case 5: return {c: 3};
        case 6: return {};
        default: return new flash.utils.Dictionary();
        }
    }

    // What a lookup along the prototypes reads from: a fresh value whose first prototype is the holder, or
    // the holder itself.
    static function receiver(id:Int):Dynamic {
        switch (id) {
        case 0: return {};
        case 1: return "s";
        case 2: return [];
        case 3: return new Keyed();
        default: return holders[id];
        }
    }

    // The holder's own names of the program, each counted once, as for-in lists them.
    static function ownNames(h:Dynamic):Int {
        var seen = new flash.utils.Dictionary();
        var n = 0;
        for (k in (untyped __keys__(h) : Array<String>)) {
            var own:Bool = untyped h.hasOwnProperty(k);
            if (k.charCodeAt(0) != 110 || !own || untyped seen["$" + k] != null) continue;
            untyped seen["$" + k] = true;
            n++;
        }
        return n;
    }

    // Names made from Strings at run time on the listed holders: stored, deleted, read as own properties and
    // along prototypes, counted; a holder that is no prototype made anew; garbage of other names; at the end
    // every holder's names counted, read and deleted (the prototypes serve the programs after this one).
    static function runNames(name:String, seed:Int, rounds:Int, count:Int, ids:Array<Int>, gcEvery:Int) {
        x = seed;
        stamp = 0;
        try {
            holders = [for (id in 0...8) freshHolder(id)];
            var sum = 0;
            for (round in 0...rounds) {
                var id = ids[rnd(ids.length)];
                var key = "n" + rnd(count);
                var a = rnd(16);
                var h:Dynamic = holders[id];
                if (a < 7) {
                    untyped h[key] = stamp;
                    stamp = (stamp + 1) & 0xFFFFF;
                } else if (a < 9) {
                    untyped __delete__(h, key);
                } else if (a < 11) {
                    var own:Bool = untyped h.hasOwnProperty(key);
                    var v:Int = own ? untyped h[key] : 1;
                    sum += v;
                } else if (a < 13) {
                    var r:Dynamic = receiver(id);
                    var v:Dynamic = untyped r[key];
                    sum += v == null ? 2 : (v : Int);
                } else if (a == 13) {
                    sum += 3 * ownNames(h);
                } else if (a == 14) {
                    if (id >= 4) holders[id] = freshHolder(id);
                } else {
                    var g:Dynamic = {};
                    for (i in 0...8) untyped g["g" + stamp + "." + i] = i;
                    stamp = (stamp + 1) & 0xFFFFF;
                }
                sum &= SUM_MASK;
                if (round % gcEvery == gcEvery - 1) flash.system.System.gc();
            }
            for (id in ids) {
                var h:Dynamic = holders[id];
                sum = (sum + 3 * ownNames(h)) & SUM_MASK;
                for (j in 0...count) {
                    var key = "n" + j;
                    var own:Bool = untyped h.hasOwnProperty(key);
                    if (!own) continue;
                    var v:Int = untyped h[key];
                    sum = (sum + v) & SUM_MASK;
                    untyped __delete__(h, key);
                }
            }
            Out.line("names " + name + " " + sum);
        } catch (e:Dynamic) {
            Out.line("names " + name + " failed: " + Std.string(e));
        }
    }

    // One program a frame, so that each has the script time of a frame to itself.
    static function main() {
        var b = new StringBuf();
        for (j in 0...BASE_UNITS) b.addChar(97 + (j * 7) % 26);
        base = b.toString();
        keys = [for (j in 0...MAX_FIELDS) "k" + j];
        var next = 0;
        var root = flash.Lib.current;
        function frame(e:flash.events.Event) {
            if (next < programs.length) programs[next++]();
            if (next == programs.length) root.removeEventListener(flash.events.Event.ENTER_FRAME, frame);
        }
        root.addEventListener(flash.events.Event.ENTER_FRAME, frame);
    }

    static var programs:Array<Void->Void> = [
)";

std::string constants() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "    static inline var STRIDE = %d;\n    static inline var BASE_UNITS = %d;\n"
                  "    static inline var STARTS = %d;\n    static inline var MAX_LINKS = %d;\n"
                  "    static inline var MAX_FIELDS = %d;\n    static inline var SUM_MASK = 0x%X;\n",
                  STRIDE, BASE_UNITS, STARTS, MAX_LINKS, MAX_FIELDS, SUM_MASK);
    return text;
}

// The movie in OUT_DIR/NAME, or with its programs' rounds divided by share in OUT_DIR/NAME_stress.
bool write_movie(const std::string &dir, const Movie &movie, uint32_t share) {
    std::string source = k_engine, expected;
    // The constants go at the top of the class, before its first member.
    size_t at = source.find("    static var x:Int");
    source.insert(at, constants());
    Model model;
    // lumo-play plays 8 frames: the start-up and one for each program.
    if (movie.programs.size() + movie.names.size() > 7) {
        std::fprintf(stderr, "make_churn_movies: movie %s has more than 7 programs\n", movie.name);
        return false;
    }
    for (Program p : movie.programs) {
        // The stress mode collects at every allocation: its variant makes a quarter of the elements too.
        p.rounds /= share;
        if (share > 1) {
            p.max_elements = (p.max_elements + 3) / 4;
            p.max_units = (p.max_units + 3) / 4;
        }
        if (p.seed == 0 || p.alive == 0 || p.max_units > BASE_UNITS - STARTS) {
            std::fprintf(stderr, "make_churn_movies: program %s is out of range\n", p.name);
            return false;
        }
        std::string kinds;
        for (int k : p.kinds) kinds += (kinds.empty() ? "" : ", ") + std::to_string(k);
        char line[256];
        std::snprintf(line, sizeof line, "        function() run(\"%s\", %u, %u, %u, %u, %u, [%s]),\n", p.name, p.seed,
                      p.alive, p.rounds, p.max_elements, p.max_units, kinds.c_str());
        source += line;
        expected += "churn " + std::string(p.name) + " " + std::to_string(model.run(p)) + "\n";
    }
    for (NameProgram p : movie.names) {
        p.rounds /= share;
        bool once[HOLDERS] = {};
        for (int id : p.holders) {
            if (id < 0 || id >= HOLDERS || once[id]) {
                std::fprintf(stderr, "make_churn_movies: program %s lists a holder twice or none\n", p.name);
                return false;
            }
            once[id] = true;
        }
        if (p.seed == 0 || p.keys == 0 || p.gc_every == 0 || p.holders.empty()) {
            std::fprintf(stderr, "make_churn_movies: program %s is out of range\n", p.name);
            return false;
        }
        std::string ids;
        for (int id : p.holders) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        char line[256];
        std::snprintf(line, sizeof line, "        function() runNames(\"%s\", %u, %u, %u, [%s], %u),\n", p.name, p.seed,
                      p.rounds, p.keys, ids.c_str(), p.gc_every);
        source += line;
        expected += "names " + std::string(p.name) + " " + std::to_string(model.run_names(p)) + "\n";
    }
    source += "    ];\n}\n";
    std::string folder = dir + "/" + movie.name + (share > 1 ? "_stress" : "");
    return movie_generator::write_movie_files("make_churn_movies", folder, source, expected);
}

}  // namespace

int main(int argc, char **argv) {
    return movie_generator::run("make_churn_movies", argc, argv, movies(),
                                [](const std::string &dir, const Movie &m) { return write_movie(dir, m, 1) && write_movie(dir, m, STRESS_SHARE); });
}
