// The language without the Array class: classes over classes, interfaces, statics, properties with
// getters and setters, closures and bound methods, exceptions of every kind, string building and loops.
interface Named {
    function describe():String;
}

class Animal implements Named {
    public static var count = 0;
    public static inline var LEGS = 4;
    public var name(default, null):String;
    var sound:String;

    public function new(name:String, sound:String) {
        this.name = name;
        this.sound = sound;
        count++;
    }

    public function speak():String {
        return name + " says " + sound;
    }

    public function describe():String {
        return "animal " + name;
    }
}

class Dog extends Animal {
    public var tricks(get, set):Int;
    var learned = 0;

    public function new(name:String) {
        super(name, "woof");
    }

    function get_tricks():Int {
        return learned;
    }

    function set_tricks(v:Int):Int {
        if (v < 0) throw new Problem("negative tricks", 3);
        learned = v;
        return v;
    }

    override public function speak():String {
        return super.speak() + "!";
    }

    override public function describe():String {
        return "dog " + name + " with " + learned + " tricks";
    }
}

class Problem {
    public var message(default, null):String;
    public var level(default, null):Int;

    public function new(message:String, level:Int) {
        this.message = message;
        this.level = level;
    }
}

class Accumulator {
    var total:Float;

    public function new(start:Float) {
        total = start;
    }

    public function add(x:Float):Accumulator {
        total += x;
        return this;
    }

    public function value():Float {
        return total;
    }
}

class Main {
    static function yes(b:Bool):String {
        return b ? "yes" : "no";
    }

    static function fib(n:Int):Int {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    static function makeCounter(step:Int):Void->Int {
        var n = 0;
        return function() {
            n += step;
            return n;
        };
    }

    static function compose(f:Int->Int, g:Int->Int):Int->Int {
        return function(x) return f(g(x));
    }

    static function risky(kind:Int):String {
        switch (kind) {
            case 0:
                return "fine";
            case 1:
                throw new Problem("app", 7);
            case 2:
                throw "text";
            case 3:
                throw 42;
            default:
                var o:Dynamic = null;
                return o.missing;
        }
    }

    static function attempt(kind:Int):String {
        try {
            return risky(kind);
        } catch (p:Problem) {
            return "problem " + p.message + " " + p.level;
        } catch (s:String) {
            return "string " + s;
        } catch (i:Int) {
            return "int " + i;
        } catch (e:Dynamic) {
            return "other";
        }
    }

    static function main() {
        var rex = new Dog("rex");
        var cat = new Animal("tom", "meow");
        Out.line(rex.speak());
        Out.line(cat.speak());
        var named:Named = rex;
        Out.line(named.describe());
        rex.tricks = 3;
        rex.tricks += 2;
        Out.line(named.describe() + " / " + rex.tricks);
        try {
            rex.tricks = -1;
        } catch (p:Problem) {
            Out.line("refused: " + p.message + " at " + p.level);
        }
        Out.line("animals " + Animal.count + " legs " + Animal.LEGS);
        Out.line("is " + yes(Std.isOfType(rex, Animal)) + " " + yes(Std.isOfType(cat, Dog)) + " " + yes(Std.isOfType(rex, Named)));

        Out.line("fib " + fib(20));
        var c1 = makeCounter(1), c5 = makeCounter(5);
        c1();
        c1();
        c5();
        Out.line("counters " + c1() + " " + c5());
        var inc = function(x) return x + 1;
        var dbl = function(x) return x * 2;
        Out.line("compose " + compose(inc, dbl)(10) + " " + compose(dbl, inc)(10));
        var speak = rex.speak;
        Out.line("bound " + speak());
        var acc = new Accumulator(0.5);
        Out.line("chain " + acc.add(1).add(2.25).value());

        for (k in 0...6) Out.line(k + ": " + attempt(k));

        var buf = new StringBuf();
        for (i in 0...5) {
            buf.add(i);
            buf.add(i % 2 == 0 ? "e" : "o");
        }
        Out.line("buf " + buf.toString());
        var letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        var s = "";
        var i = 0;
        while (s.length < 12) {
            s += letters.charAt(i);
            i++;
        }
        Out.line("built " + s + " " + s.toLowerCase().substr(3, 4) + " " + s.indexOf("F"));

        var sum = 0;
        var j = 0;
        do {
            j++;
            if (j % 3 == 0) continue;
            sum += j;
        } while (j < 20);
        Out.line("sum " + sum);
        var bits = 0;
        for (b in 0...31) if ((0x55555555 >> b) & 1 == 1) bits++;
        Out.line("bits " + bits + " " + (0x7fffffff + 1) + " " + (-7 >>> 28));
        var o:Dynamic = {left: 3, right: 4};
        o.right = o.right * 10;
        Out.line("dynamic " + (o.left + o.right) + " " + Reflect.field(o, "left") + " " + yes(Reflect.hasField(o, "up")));
        Out.line("math " + Math.sqrt(o.left * o.left + 16) + " " + Math.round(2.5) + " " + Std.int(-3.7));
    }
}
