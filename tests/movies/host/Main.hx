// Values, functions and callbacks for a host: members the host reads and writes by path, functions it
// calls through ExternalInterface, a method of an object, a call back into the host, and garbage made on
// request.
import flash.external.ExternalInterface;

class Counter {
    public var value:Int = 0;

    public function new() {}

    public function bump(by:Int):Int {
        value += by;
        return value;
    }
}

class Main {
    // What the host reads and writes, through a reference to this class.
    public static var score:Int = 0;
    public static var title:String;
    public static var ratio:Float;
    public static var ready:Bool;
    public static var config:Dynamic;
    public static var items:Array<Int>;
    public static var counter:Counter;
    public static var answer:Dynamic;

    // The type and the text of every argument, in order.
    static function describe(u:Dynamic, n:Dynamic, b:Dynamic, num:Dynamic, s8:Dynamic, s16:Dynamic, name:Dynamic,
                             path:Dynamic, ref:Dynamic):String {
        var types = untyped __typeof__(u) + "," + __typeof__(n) + "," + __typeof__(b) + "," + __typeof__(num) + ","
            + __typeof__(s8) + "," + __typeof__(s16) + "," + __typeof__(name) + "," + __typeof__(path) + ","
            + __typeof__(ref);
        return types + ";" + b + "," + num + "," + s8 + "," + s16 + "," + name + "," + path + "," + ref.name;
    }

    // Objects made on request, each kept in a ring of the last 512 until a later one takes its place; the
    // sum of their numbers.
    static var ring:Array<Dynamic> = [];
    static var next:Int = 0;

    static function churn(count:Int):Int {
        var total = 0;
        for (i in 0...count) {
            var o = {a: i, b: "item " + i, c: [i, i + 1, i + 2]};
            ring[next] = o;
            next = (next + 1) % 512;
            total += o.a;
        }
        return total;
    }

    static function askHost(a:Int, b:Int):Dynamic {
        answer = ExternalInterface.call("hostAdd", a, b);
        return answer;
    }

    // Hands the value to the host's "hostKeep" and answers what the host answers.
    static function askHostWith(value:Dynamic):Dynamic {
        return ExternalInterface.call("hostKeep", value);
    }

    static function fail():Void {
        throw "broken on purpose";
    }

    static function main() {
        score = 10;
        title = "start";
        ratio = 0.5;
        ready = true;
        config = {speed: 2.5, name: "config"};
        items = [3, 5, 8];
        counter = new Counter();
        ExternalInterface.addCallback("describe", describe);
        ExternalInterface.addCallback("greet", function(who:String) return "hello " + who);
        ExternalInterface.addCallback("churn", churn);
        ExternalInterface.addCallback("askHost", askHost);
        ExternalInterface.addCallback("askHostWith", askHostWith);
        ExternalInterface.addCallback("fail", fail);
        Out.line("host movie ready");
    }
}
