// Closures: map, filter and fold over an array through function values, adders made by a function,
// composition of two functions, and a counter whose captured variable its closures change. The host may
// give the number of rounds.
class Main {
    static function map(a:Array<Int>, f:Int->Int):Array<Int> {
        var out = [];
        for (x in a) out.push(f(x));
        return out;
    }

    static function filter(a:Array<Int>, keep:Int->Bool):Array<Int> {
        var out = [];
        for (x in a) if (keep(x)) out.push(x);
        return out;
    }

    static function fold(a:Array<Int>, f:Int->Int->Int, start:Int):Int {
        var acc = start;
        for (x in a) acc = f(acc, x);
        return acc;
    }

    static function adder(n:Int):Int->Int {
        return function(x) return x + n;
    }

    static function compose(f:Int->Int, g:Int->Int):Int->Int {
        return function(x) return f(g(x));
    }

    static function counter():{next:Void->Int, add:Int->Void} {
        var count = 0;
        return {next: function() return ++count, add: function(n) count += n};
    }

    static function main() {
        var data = [for (i in 0...1000) i];
        var total = 0, rounds = Host.size(2000);
        for (round in 0...rounds) {
            var add = adder(round % 10);
            var twice = compose(add, add);
            var mapped = map(data, twice);
            var odd = filter(mapped, function(x) return x % 2 == 1);
            total += fold(odd, function(a, b) return (a + b) % 1000003, 0);
            var c = counter();
            for (x in odd) if (x % 7 == 0) c.add(x % 5);
            total += c.next();
        }
        Out.line("closures " + total);
    }
}
