// ExternalInterface with a host that answers. The suite that plays this movie installs an external-function
// callback that adds its two number arguments for "add", echoes its text for "echo", stores nothing for
// "quiet" and refuses everything else, and then calls the registered callbacks; lumo-play installs none,
// so there every call is refused.
import flash.external.ExternalInterface;

class Main {
    static function attempt(what:String, f:Void->Dynamic) {
        try {
            Out.line(what + " " + f());
        } catch (e:Dynamic) {
            Out.line(what + " refused " + (untyped e.name));
        }
    }

    static function main() {
        attempt("add", function() return ExternalInterface.call("add", 2, 3.5));
        attempt("echo", function() return ExternalInterface.call("echo", "h\u00e9llo"));
        attempt("quiet", function() return ExternalInterface.call("quiet"));
        attempt("unknown", function() return ExternalInterface.call("unknown", true));
        ExternalInterface.addCallback("twice", function(x:Float) return x * 3);
        ExternalInterface.addCallback("twice", function(x:Float) {
            Out.line("twice called with " + x);
            return x * 2;
        });
        ExternalInterface.addCallback("fails", function() throw "from the callback");
        Out.line("registered");
    }
}
