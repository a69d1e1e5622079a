// Date end to end, in forms that do not depend on the machine's time zone: times and universal fields,
// the universal text form, setters that never carry, the parser with explicit zones, and the local fields
// checked against the time-zone offset.
class Main {
    static function make(args:Array<Dynamic>):Dynamic {
        var D:Dynamic = untyped __global__["Date"];
        return switch (args.length) {
            case 0: untyped __new__(D);
            case 1: untyped __new__(D, args[0]);
            case 2: untyped __new__(D, args[0], args[1]);
            default: untyped __new__(D, args[0], args[1], args[2]);
        }
    }

    static function main() {
        var epoch:Dynamic = make([0]);
        Out.line("epoch " + epoch.toUTCString() + " time " + epoch.getTime());
        var t:Dynamic = make([953127930250.0]);
        Out.line("utc " + t.getUTCFullYear() + "-" + t.getUTCMonth() + "-" + t.getUTCDate() + " " + t.getUTCHours() + ":"
            + t.getUTCMinutes() + ":" + t.getUTCSeconds() + "." + t.getUTCMilliseconds() + " day " + t.getUTCDay());
        Out.line("text " + t.toUTCString());
        var offset:Int = t.getTimezoneOffset();
        var hours:Int = t.getHours();
        var minutes:Int = t.getMinutes();
        var utcHours:Int = t.getUTCHours();
        var utcMinutes:Int = t.getUTCMinutes();
        var local:Int = (hours * 60 + minutes + offset + 1440) % 1440;
        Out.line("local fields agree with the offset " + (local == utcHours * 60 + utcMinutes));
        t.setUTCHours(5);
        Out.line("setUTCHours " + t.getTime());
        t.setUTCMinutes(60);
        Out.line("setUTCMinutes(60) does not carry " + t.getTime());
        t.time = 86400000.0 * 366;
        Out.line("time setter " + t.toUTCString() + " year " + t.fullYearUTC);
        var invalid:Dynamic = make([-1]);
        var unread:Dynamic = make(["no date"]);
        Out.line("invalid " + invalid.toUTCString() + " " + invalid.getTime() + " " + unread.toUTCString() + " " + unread.getTime());
        var texts = ["Jan 2 2000 10:00:00 GMT+0100", "Sun Jan 2 2000 10:00:00 UTC", "2 Jan 2000 22:30:15 GMT-0130",
            "Jan 2 2000 10:00 GMT", "2000-01-02", "Jan 2 1969 10:00:00 GMT", "Thursday Jan 2 2000 10:00:00 GMT"];
        var times = [for (text in texts) {
            var d:Dynamic = make([text]);
            d.getTime();
        }];
        Out.line("parse " + times.join(" "));
        var parsed:Dynamic = make(["1/2/2000 10:00:00 PM GMT-0500"]);
        Out.line("parsed " + parsed.toUTCString());
        // A date reads back from each of its own texts that carries the date (the movie's start-up replaces
        // Date's toString, so toDateString and toTimeString together stand for it here).
        var saved:Dynamic = make([953127930000.0]);
        var fromUtc:Dynamic = make([saved.toUTCString()]);
        var fromDay:Dynamic = make([saved.toDateString()]);
        var fromParts:Dynamic = make([saved.toDateString() + " " + saved.toTimeString()]);
        Out.line("read back " + (fromUtc.getTime() == saved.getTime()) + " " + (fromDay.toDateString() == saved.toDateString())
            + " " + (fromParts.getTime() == saved.getTime()) + " time alone " + make([saved.toTimeString()]).getTime());
        try {
            t.setHours(1, 2);
            Out.line("setHours with two arguments accepted");
        } catch (e:Dynamic) {
            Out.line("setHours with two arguments refused " + (untyped e.name));
        }
        try {
            make([true]);
            Out.line("Boolean accepted");
        } catch (e:Dynamic) {
            Out.line("Boolean refused " + (untyped e.name));
        }
        var later:Dynamic = make([1000]);
        var difference:Float = later - epoch;
        var after:Bool = later > epoch;
        Out.line("difference " + difference + " compare " + after);
    }
}
