// ExternalInterface from a movie whose host installs no external-function callback: available all the
// same, call refused, callbacks registered, the unsupported members refused; IME's conversion mode.
import flash.external.ExternalInterface;

class Main {
    static function name(e:Dynamic):String {
        return untyped e.name;
    }

    static function main() {
        Out.line("available " + ExternalInterface.available);
        try {
            ExternalInterface.call("hostFunction", 1, "two");
            Out.line("call answered");
        } catch (e:Dynamic) {
            Out.line("call refused " + name(e));
        }
        ExternalInterface.addCallback("fromHost", function(x:Int) return x * 2);
        ExternalInterface.addCallback("fromHost", function(x:Int) return x * 3);
        Out.line("addCallback accepted");
        try {
            ExternalInterface.addCallback("notCallable", null);
            Out.line("null callback accepted");
        } catch (e:Dynamic) {
            Out.line("null callback refused " + name(e));
        }
        try {
            var id = ExternalInterface.objectID;
            Out.line("objectID " + id);
        } catch (e:Dynamic) {
            Out.line("objectID refused " + name(e));
        }
        try {
            var m = ExternalInterface.marshallExceptions;
            Out.line("marshallExceptions " + m);
        } catch (e:Dynamic) {
            Out.line("marshallExceptions refused " + name(e));
        }
        Out.line("conversionMode " + flash.system.IME.conversionMode);
    }
}
