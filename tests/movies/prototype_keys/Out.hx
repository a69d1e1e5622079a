// Traces one plain line through the global trace function.
class Out {
    public static inline function line(s:String):Void {
        untyped __global__["trace"](s);
    }
}
