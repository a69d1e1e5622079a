// Recursive calls: the naive Fibonacci function. The host may give the argument.
class Main {
    static function fib(n:Int):Int {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    static function main() {
        Out.line("fib " + fib(Host.size(32)));
    }
}
