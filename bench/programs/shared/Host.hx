// What the host may tell a program: ExternalInterface.call(name) answers a number when the benchmark that
// runs the program asks for one (a size, a mode); without a host callback, or for a name the host does
// not answer, the call throws and the program's own value holds.
class Host {
    public static function ask(name:String, otherwise:Int):Int {
        try {
            var n:Null<Int> = flash.external.ExternalInterface.call(name);
            return n == null ? otherwise : n;
        } catch (e:Dynamic) {
            return otherwise;
        }
    }

    // The program's size: its rounds, frames, events or argument.
    public static inline function size(otherwise:Int):Int {
        return ask("size", otherwise);
    }
}
