// Nothing but one line: what creating, starting and destroying the interpreter costs, which the program
// benchmarks take off each program's figure.
class Main {
    static function main() {
        Out.line("empty " + Host.size(0));
    }
}
