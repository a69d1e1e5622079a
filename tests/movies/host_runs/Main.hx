// Script runs that call the host, for the C host of tests/host_runs.c: each listener, the registered
// function and the start-up ask the host through ExternalInterface and go on asking while it answers
// "loop"; the host reads the getters below from inside those calls. Without a host every call is refused,
// so the movie plays through once (what lumo-play prints).
import flash.events.Event;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;

class Main {
    static var reads:Int = 0;

    // Counts the host's reads.
    @:getter(counted) static function get_counted():Int {
        reads++;
        return reads;
    }

    // Never returns.
    @:getter(endless) static function get_endless():Int {
        var n = 0;
        while (true) n++;
        return n;
    }

    static function ask(what:String):Dynamic {
        try {
            return ExternalInterface.call(what);
        } catch (e:Dynamic) {
            return null;
        }
    }

    static function keepAsking(what:String):Dynamic {
        var answer = ask(what);
        while (answer == "loop") answer = ask(what);
        return answer;
    }

    static function main() {
        var root = flash.Lib.current;
        Out.line("start " + keepAsking("startup"));
        ExternalInterface.addCallback("callin", function() return keepAsking("callin"));
        root.addEventListener(Event.ENTER_FRAME, function(e:Event) {
            // Asked to, work that makes the player's heap grow, so that the tick calls the host's allocator.
            if (keepAsking("frame") == "grow") {
                var junk = [];
                for (i in 0...20000) junk.push("item " + i);
            }
        });
        root.stage.addEventListener(MouseEvent.CLICK, function(e:MouseEvent) keepAsking("click"));
        Out.line("ready");
    }
}
