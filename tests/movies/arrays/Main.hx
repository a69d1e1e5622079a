// Array natives end to end: holes and length changes, joining, searching with strict equality, the
// iteration methods, and sort and sortOn with their options.
class Item {
    public var id:String;
    public var x:Int;
    public var name:String;

    public function new(id:String, x:Int, name:String) {
        this.id = id;
        this.x = x;
        this.name = name;
    }
}

// Compare functions and callbacks that are methods: bound to their object, so that `this` is that object
// whoever calls them.
class Ranker {
    public var weight:Int;
    public var seen:Array<Int>;

    public function new(weight:Int) {
        this.weight = weight;
        this.seen = [];
    }

    public function compare(a:Int, b:Int):Int {
        return (a % weight) - (b % weight);
    }

    public function note(v:Int, i:Int, arr:Array<Int>):Void {
        seen.push(v * weight + i);
    }

    public function logged(a:Int, b:Int):Int {
        Main.pairs.push(a + ":" + b);
        return a - b;
    }

    public function refuse(a:Int, b:Int):Int {
        if (a == weight || b == weight) throw "refused " + weight;
        return a - b;
    }
}

class Main {
    static inline var CASEINSENSITIVE = 1;
    static inline var DESCENDING = 2;
    static inline var UNIQUESORT = 4;
    static inline var RETURNINDEXEDARRAY = 8;
    static inline var NUMERIC = 16;

    static function ids(list:Array<Item>):String {
        return [for (item in list) item.id].join("");
    }

    static function main() {
        var holes:Dynamic = [];
        holes.length = 5;
        Out.line("holes " + holes.length + " [" + holes.join(",") + "] pop " + holes.pop() + " left " + holes.length);
        var grown:Dynamic = [1];
        grown[4] = 5;
        Out.line("grown " + grown.length + " " + grown.join("-") + " indexOf undefined " + grown.indexOf(untyped __global__["undefined"]));
        grown.length = 2;
        Out.line("shrunk " + grown.join("-"));
        try {
            grown.length = -1;
            Out.line("length -1 accepted");
        } catch (e:Dynamic) {
            Out.line("length -1 refused " + (untyped e.name));
        }
        var joined:Dynamic = [1, null, 2];
        Out.line("join " + joined.join() + " " + [1, 2, 3].join(" + "));
        // A queue drained by shift ends with undefined, as pop does, not with an error.
        try {
            var queue:Dynamic = [1, 2];
            var taken = [];
            var next:Dynamic = queue.shift();
            while (next != null) {
                taken.push(next);
                next = queue.shift();
            }
            Out.line("drained " + taken.join(",") + " then " + untyped __typeof__(next) + " length " + queue.length);
        } catch (e:Dynamic) {
            Out.line("shift of [] refused " + (untyped e.name));
        }
        var nan:Array<Dynamic> = [Math.NaN, 1, "1", -0.0];
        Out.line("indexOf NaN " + nan.indexOf(Math.NaN) + " 1 " + nan.indexOf(1) + " text " + nan.indexOf("1") + " zero " + nan.indexOf(0));
        var digits = [0, 1, 2, 3, 4];
        var cut = digits.splice(-2, 1);
        Out.line("splice " + cut.join(",") + " left " + digits.join(","));
        var one:Dynamic = [1];
        Out.line("concat " + one.concat([2, 3], 4).join(",") + " slice " + [0, 1, 2, 3].slice(-3, -1).join(","));

        var seen = [];
        var sparse:Array<Dynamic> = [];
        sparse[2] = "c";
        var dynSparse:Dynamic = sparse;
        dynSparse.forEach(function(v, i, arr) seen.push(i + "=" + v));
        Out.line("forEach " + seen.join(" "));
        Out.line("own element " + dynSparse.hasOwnProperty("2") + " hole " + dynSparse.hasOwnProperty("1") + " past "
            + dynSparse.hasOwnProperty("3") + " enumerable " + dynSparse.propertyIsEnumerable("2"));
        var three:Dynamic = [1, 2, 3];
        var five:Dynamic = [1, 2, 3, 4, 5];
        var evens:Dynamic = [2, 4];
        var odds:Dynamic = [1, 3];
        var squares:Dynamic = three.map(function(v, i, arr) return v * v);
        var odd:Dynamic = five.filter(function(v, i, arr) return v % 2 == 1);
        Out.line("map " + squares.join(",") + " filter " + odd.join(",") + " every " + evens.every(function(v, i, arr) return v % 2 == 0)
            + " some " + odds.some(function(v, i, arr) return v % 2 == 0));

        var numbers:Dynamic = [10, 9, 1, 100];
        var texts:Dynamic = numbers.concat();
        texts.sort();
        numbers.sort(NUMERIC);
        Out.line("sort texts " + texts.join(",") + " numeric " + numbers.join(","));
        var letters:Dynamic = ["b", "C", "a", "D"];
        letters.sort();
        var folded:Dynamic = letters.concat();
        folded.sort(CASEINSENSITIVE | DESCENDING);
        Out.line("sort letters " + letters.join("") + " folded descending " + folded.join(""));
        var withUndefined:Dynamic = [3, untyped __global__["undefined"], 1];
        var indexed:Dynamic = withUndefined.sort(RETURNINDEXEDARRAY);
        Out.line("indexed " + indexed.join(",") + " array " + withUndefined.join(","));
        withUndefined.sort();
        Out.line("undefined last " + withUndefined.join(","));
        var repeated:Dynamic = [1, 2, 1];
        var distinct:Dynamic = [3, 1, 2];
        Out.line("unique " + repeated.sort(UNIQUESORT) + " " + distinct.sort(UNIQUESORT).join(","));
        try {
            var bad:Dynamic = [1, untyped __global__["undefined"]];
            bad.sort(NUMERIC);
            Out.line("numeric undefined accepted");
        } catch (e:Dynamic) {
            Out.line("numeric undefined refused " + (untyped e.name));
        }
        var calls = 0;
        var byCompare = [5, 3, 8, 1];
        byCompare.sort(function(a, b) {
            calls++;
            return (a - b) * 100;
        });
        Out.line("compare " + byCompare.join(",") + " called " + (calls > 0));

        var items:Dynamic = [new Item("a", 1, "pear"), new Item("b", -2, "Grape"), new Item("c", 10, "apple"), new Item("d", 3, "fig")];
        items.sortOn("x", NUMERIC);
        var byX = ids(items);
        items.sortOn("name");
        var byName = ids(items);
        items.sortOn("name", CASEINSENSITIVE | DESCENDING);
        Out.line("sortOn x " + byX + " name " + byName + " folded descending " + ids(items));
        var pairs:Dynamic = [new Item("a", 1, "pear"), new Item("b", 2, "kiwi"), new Item("c", 1, "apple"), new Item("d", 2, "fig")];
        pairs.sortOn(["x", "name"], [NUMERIC, DESCENDING]);
        Out.line("sortOn two fields " + ids(pairs) + " number " + ids(pairs.sortOn(5)));
        try {
            pairs.sortOn("neverSeenAnywhere");
            Out.line("unknown field accepted");
        } catch (e:Dynamic) {
            Out.line("unknown field refused " + (untyped e.name));
        }

        var ranker = new Ranker(10);
        var ranked = [35, 12, 48, 21, 7, 99];
        ranked.sort(ranker.compare);
        var noted:Dynamic = [4, 5];
        noted.forEach(ranker.note);
        Out.line("method compare " + ranked.join(",") + " forEach " + ranker.seen.join(","));
        var statics = [3, 1, 2];
        statics.sort(byDistanceFromTwo);
        var refusing = [3, 10, 1];
        try {
            refusing.sort(ranker.refuse);
            Out.line("refusing compare returned");
        } catch (e:String) {
            Out.line("static compare " + statics.join(",") + " " + e + " left " + refusing.join(","));
        }
        compareFunctionKinds();
    }

    // The pairs the logging compare functions were given, in order.
    public static var pairs:Array<String> = [];

    static function staticLogged(a:Int, b:Int):Int {
        pairs.push(a + ":" + b);
        return a - b;
    }

    // Every kind of compare function (a function, a bound method, a static method) is given the same pairs
    // in the same order, equal elements never; the answer counts by its sign after ToNumber, NaN as less.
    static function compareFunctionKinds() {
        var kinds:Array<Dynamic> = [function(a:Int, b:Int):Int {
            pairs.push(a + ":" + b);
            return a - b;
        }, new Ranker(1).logged, staticLogged];
        for (k in kinds) {
            pairs = [];
            var list = [3, 1, 4, 1, 5, 2];
            list.sort(k);
            Out.line("logged " + list.join(",") + " " + pairs.join(" "));
        }
        var shapes:Array<Dynamic> = [
            function(a:Int, b:Int):Dynamic return (a - b) / 10,
            function(a:Int, b:Int):Dynamic return Math.NaN,
            function(a:Int, b:Int):Dynamic return Std.string(a - b),
            function(a:Int, b:Int):Dynamic return untyped __global__["undefined"],
            function(a:Int, b:Int):Dynamic return null
        ];
        var shaped = [];
        for (f in shapes) {
            var list = [3, 1, 4, 5, 2];
            list.sort(f);
            shaped.push(list.join(","));
        }
        Out.line("answers " + shaped.join(" "));
        var calls = 0;
        var list = [3, 1, 4, 5, 2];
        try {
            list.sort(function(a:Int, b:Int):Int {
                if (++calls == 3) throw "third";
                return a - b;
            });
            Out.line("throwing compare returned");
        } catch (e:String) {
            Out.line("throwing compare " + e + " after " + calls + " left " + list.join(","));
        }
    }

    static function byDistanceFromTwo(a:Int, b:Int):Int {
        var da = a > 2 ? a - 2 : 2 - a, db = b > 2 ? b - 2 : 2 - b;
        return da != db ? da - db : a - b;
    }
}
