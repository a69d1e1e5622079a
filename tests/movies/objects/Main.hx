// Object's prototype methods on objects and primitives, Function's call and apply with receivers and
// argument arrays (holes included), the texts of Booleans and Namespaces, and Error with its one message.
class Thing {
    public var a:Int;

    public function new() {
        a = 1;
    }
}

class MyError extends flash.errors.Error {
    public function new(m:String) {
        super(m);
    }
}

class Main {
    static function text(v:Dynamic):String {
        return untyped __global__["String"](v);
    }

    static function attempt(f:Void->Dynamic):String {
        try {
            return text(f());
        } catch (e:Dynamic) {
            return "threw " + text(untyped __global__["flash.utils.getQualifiedClassName"](e));
        }
    }

    static function main() {
        var object:Dynamic = untyped __global__["Object"];
        var proto:Dynamic = object.prototype;
        var o:Dynamic = {};
        o.x = 1;
        var thing:Dynamic = new Thing();
        var thingClass:Dynamic = Thing;
        Out.line("toString " + attempt(function() return o.toString()) + " " + attempt(function() return thing.toString()) + " "
            + attempt(function() return thingClass.toString()) + " " + attempt(function() return proto.toString.call("abc")));
        Out.line("toString refuses " + attempt(function() return proto.toString.call(5)) + " "
            + attempt(function() return proto.toString.call([1])) + " " + attempt(function() return proto.toString.call(true)) + " "
            + attempt(function() return o.toString(1)));
        Out.line("hasOwnProperty " + attempt(function() return o.hasOwnProperty("x")) + " "
            + attempt(function() return o.hasOwnProperty("y")) + " " + attempt(function() return thing.hasOwnProperty("a")) + " "
            + attempt(function() return proto.hasOwnProperty("toString")) + " " + attempt(function() return ("abc" : Dynamic).hasOwnProperty("length")));
        Out.line("propertyIsEnumerable " + attempt(function() return o.propertyIsEnumerable("x")) + " "
            + attempt(function() return proto.propertyIsEnumerable("toString")));
        var numberProto:Dynamic = untyped __global__["Number"].prototype;
        Out.line("isPrototypeOf " + attempt(function() return proto.isPrototypeOf(5)) + " "
            + attempt(function() return numberProto.isPrototypeOf(5)) + " " + attempt(function() return o.isPrototypeOf(o)) + " "
            + attempt(function() return proto.isPrototypeOf()));

        // Receivers: Object's toString tells them apart.
        var describe:Dynamic = proto.toString;
        Out.line("call " + attempt(function() return describe.call(thing)) + " " + attempt(function() return describe.call())
            + " " + attempt(function() return describe.call(null)));
        Out.line("apply " + attempt(function() return describe.apply(o)) + " " + attempt(function() return describe.apply(null, null))
            + " " + attempt(function() return describe.apply()) + " " + attempt(function() return describe.apply(null, 3)));
        // Arguments: the elements of the Array, holes as undefined.
        var concat:Dynamic = untyped __global__["String"].prototype.concat;
        var holes:Array<Dynamic> = [];
        holes[2] = "z";
        Out.line("arguments " + attempt(function() return concat.call("x", 1, 2)) + " "
            + attempt(function() return concat.apply("a", ["b", null])) + " " + attempt(function() return concat.apply("a", holes)));
        var fromCharCode:Dynamic = untyped __global__["String"].fromCharCode;
        Out.line("apply a static " + attempt(function() return fromCharCode.apply(null, [72, 105])));

        Out.line("Boolean " + attempt(function() return (true : Dynamic).toString()) + " "
            + attempt(function() return (false : Dynamic).toString()));
        var ns:Dynamic = new flash.utils.Namespace("http://example.org/ns");
        Out.line("Namespace " + attempt(function() return ns.toString()) + " " + attempt(function() return ns.uri) + " "
            + attempt(function() return ns.prefix));

        var errorClass:Dynamic = untyped __global__["Error"];
        var plain:Dynamic = untyped __new__(errorClass);
        Out.line("Error " + text(plain.message) + " " + text(plain.name) + " " + text(plain.toString()) + " "
            + text(plain.errorID) + " " + text(plain.getStackTrace()));
        var boom:Dynamic = untyped __new__(errorClass, "boom", 5);
        Out.line("Error with a message " + text(boom.message) + " " + text(boom.name) + " " + text(boom.errorID));
        boom.name = "renamed";
        Out.line("after name " + text(boom.message) + " " + text(boom.toString()));
        Out.line("subclasses " + attempt(function() return untyped __new__(__global__["TypeError"], "x")) + " "
            + attempt(function() return untyped __new__(__global__["RangeError"])));
        var mine:Dynamic = new MyError("mine");
        Out.line("script subclass " + text(mine.message) + " " + text(mine.errorID) + " "
            + text(untyped __global__["flash.utils.getQualifiedClassName"](mine)));
        try {
            var nothing:Dynamic = null;
            nothing.field = 1;
            Out.line("unreached");
        } catch (e:Dynamic) {
            var err:Dynamic = e;
            Out.line("raised " + text(err.message) + " " + text(err.errorID));
        }
    }
}
