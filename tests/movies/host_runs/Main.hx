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

    static function main() {
        var root = flash.Lib.current;
        // For the benchmark of the bound (bench/bench_script_bound.cpp) and the C host: work that never ends.
        ExternalInterface.addCallback("recurse", function() return fib(60));
        ExternalInterface.addCallback("growText", growText);
        ExternalInterface.addCallback("sortForever", sortForever);
        ExternalInterface.addCallback("nativeForever", nativeForever);
        ExternalInterface.addCallback("askSlowly", function() return keepAsking("slow"));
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
