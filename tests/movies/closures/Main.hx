// Closures over locals, functions as values, recursion and higher-order array functions.
class Main {
    static function fib(n:Int):Int {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    static function makeCounter(start:Int):Void->Int {
        var n = start;
        return function() {
            n++;
            return n;
        };
    }

    static function compose(f:Int->Int, g:Int->Int):Int->Int {
        return function(x) return f(g(x));
    }

    static function main() {
        Out.line("fib " + fib(20));
        var c = makeCounter(10);
        c();
        c();
        Out.line("counter " + c());
        var other = makeCounter(0);
        Out.line("other " + other() + " first " + c());
        var double = function(x:Int) return x * 2;
        var inc = function(x:Int) return x + 1;
        Out.line("compose " + compose(double, inc)(5) + " " + compose(inc, double)(5));
        var funcs = [];
        for (i in 0...3) funcs.push(function() return i * 10);
        var parts = [];
        for (f in funcs) parts.push(Std.string(f()));
        Out.line("captured " + parts.join(","));
        var a = [5, 3, 8, 1, 9, 2];
        a.sort(function(x, y) return x - y);
        Out.line("sorted " + a.join(" "));
        var evens = a.filter(function(x) return x % 2 == 0);
        Out.line("evens " + evens.join(" "));
        var squares = a.map(function(x) return x * x);
        Out.line("squares " + squares.join(" "));
        var total = 0;
        var add = function(x:Int) total += x;
        for (x in a) add(x);
        Out.line("total " + total);
    }
}
