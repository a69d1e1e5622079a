// Script runs that call the host, for the C host of tests/host_runs.c: each listener, the registered
// function and the start-up ask the host through ExternalInterface and go on asking while it answers
// "loop"; the host reads the getters below from inside those calls. Without a host every call is refused,
// so the movie plays through once (what lumo-play prints).
import flash.events.Event;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;
import flash.text.TextField;

class Main {
    static var reads:Int = 0;

    // Counts the host's reads.
    @:getter(counted) static function get_counted():Int {
        reads++;
        return reads;
    }

    // Never returns.
    @:getter(endless) static function get_endless():Int {
        var n = 0;
        while (true) n++;
        return n;
    }

    static function ask(what:String):Dynamic {
        try {
            return ExternalInterface.call(what);
        } catch (e:Dynamic) {
            return null;
        }
    }

    static function keepAsking(what:String):Dynamic {
        var answer = ask(what);
        while (answer == "loop") answer = ask(what);
        return answer;
    }

    // Recursion without a loop: about 2^41 calls.
    static function fib(n:Int):Int {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    // A text field's text doubled up to 2^23 characters, then grown a character at a time for ever: each
    // step a native that copies the whole text.
    static function growText():Int {
        var field = new TextField();
        field.text = "x";
        while (field.length < 1 << 23) field.appendText(field.text);
        while (true) field.appendText("x");
        return field.length;
    }

    // n Strings in no order, sorted again and again by the default comparison (no script function runs):
    // each turn of the loop is one native call whose work grows with n.
    static function sortForever(n:Int):Int {
        var a:Array<String> = [];
        for (i in 0...n) a.push("item " + ((i * 7919) % 100003));
        var sorted:Dynamic = a;
        while (true) sorted.sort();
        return a.length;
    }

    // One native call whose work grows with n, again and again, after quick loops that made its input:
    // by kind, a join, a concat and an indexOf of an Array of n Strings, an indexOf, a lastIndexOf, a
    // split and a replace over their text joined (about 11 n units), an indexOf of a Vector of n ints,
    // the layout of a text field given that text, and a clone of a BitmapData of n / 100 rows of 1,000
    // pixels.
    static function nativeForever(kind:Int, n:Int):Int {
        var words:Array<String> = [];
        for (i in 0...n) words.push("item " + ((i * 7919) % 100003));
        var list:Dynamic = words;
        var text:Dynamic = list.join(",");
        var numbers = new flash.Vector<Int>();
        for (i in 0...n) numbers.push(i);
        var field = new TextField();
        field.wordWrap = true;
        var bitmap = kind == 9 ? new flash.display.BitmapData(1000, Std.int(n / 100)) : null;
        var turns = 0;
        while (true) {
            switch (kind) {
                case 0: list.join(",");
                case 1: list.concat(list);
                case 2: list.indexOf("absent");
                case 3: text.indexOf("absent");
                case 4: text.lastIndexOf("absent");
                case 5: text.split(",");
                case 6: text.replace("absent", "x");
                case 7: numbers.indexOf(-1);
                case 8: field.text = turns % 2 == 0 ? text : text + ".";
                default: bitmap.clone();
            }
            turns++;
        }
        return turns;
    }

    // The input of uncountedForever's kind, made by prepare in a run of its own.
    static var input:Dynamic = null;

    // Makes the input of uncountedForever's kind: a Shape of a million line segments (kind 2), a million
    // numbers (3), a text of 8,388,608 digits (4 and 5).
    static function prepare(kind:Int):Int {
        switch (kind) {
            case 2:
                var shape = new flash.display.Shape();
                var g = shape.graphics;
                g.beginFill(0x336699);
                g.moveTo(0, 0);
                for (i in 0...500000) {
                    g.lineTo(i % 1000, 100);
                    g.lineTo(i % 1000 + 0.5, 0);
                }
                g.endFill();
                input = shape;
            case 3:
                var numbers:Array<Float> = [];
                for (i in 0...1000000) numbers.push(i * 0.5);
                input = numbers;
            case 4, 5:
                var digits = "1";
                while (digits.length < 1 << 23) digits += digits;
                input = digits;
            default:
                input = null;
        }
        return kind;
    }

    // One native call that takes milliseconds and counts none of its work, again and again: by kind a
    // fixed Vector of 10,000,000 ints, a Vector of as many that may grow, a hit test by shape of the million
    // segments, Math.max of the million numbers through apply, Number and parseFloat of the digits, and an
    // Array of 10,000,000 elements. With warm set a quick loop runs first, so that the interpreter reads the
    // clock as seldom as it ever does when the slow calls begin.
    static function uncountedForever(kind:Int, warm:Int):Int {
        var quick = 0;
        if (warm != 0) for (i in 0...3000000) quick += i & 3;
        var math:Dynamic = untyped __global__["Math"];
        var number:Dynamic = untyped __global__["Number"];
        var parse:Dynamic = untyped __global__["parseFloat"];
        var shape:flash.display.Shape = kind == 2 ? input : null;
        var turns = 0;
        while (true) {
            switch (kind) {
                case 0: new flash.Vector<Int>(10000000, true);
                case 1: new flash.Vector<Int>(10000000);
                case 2: shape.hitTestPoint(500.25, 50, true);
                case 3: math.max.apply(null, input);
                case 4: number(input);
                case 5: parse(input);
                default: untyped __new__(Array, 10000000);
            }
            turns++;
        }
        return turns + quick;
    }

    static function main() {
        var root = flash.Lib.current;
        // For the benchmark of the bound (bench/bench_script_bound.cpp) and the C host: work that never ends.
        ExternalInterface.addCallback("recurse", function() return fib(60));
        ExternalInterface.addCallback("growText", growText);
        ExternalInterface.addCallback("sortForever", sortForever);
        ExternalInterface.addCallback("nativeForever", nativeForever);
        ExternalInterface.addCallback("askSlowly", function() return keepAsking("slow"));
        ExternalInterface.addCallback("prepare", prepare);
        ExternalInterface.addCallback("uncountedForever", uncountedForever);
        Out.line("start " + keepAsking("startup"));
        ExternalInterface.addCallback("callin", function() return keepAsking("callin"));
        root.addEventListener(Event.ENTER_FRAME, function(e:Event) {
            // Asked to, work that makes the player's heap grow, so that the tick calls the host's allocator.
            if (keepAsking("frame") == "grow") {
                var junk = [];
                for (i in 0...20000) junk.push("item " + i);
            }
        });
        root.stage.addEventListener(MouseEvent.CLICK, function(e:MouseEvent) keepAsking("click"));
        Out.line("ready");
    }
}
