// Listeners on dynamic objects: widgets and events are plain objects ({}) whose properties are read, set
// and added by name, listeners are function values kept per event type in a dynamic object, and each event
// goes to the listeners of its type in turn until one stops it. The host may give the number of events.
class Main {
    static function main() {
        var count = Host.size(100000);
        var types = ["click", "over", "out", "change", "tick"];
        var widgets:Array<Dynamic> = [];
        for (i in 0...24)
            widgets.push({name: "w" + i, x: (i % 6) * 100, y: Std.int(i / 6) * 60, w: 90, h: 50, hits: 0, value: 0});
        var state:Dynamic = {clicks: 0, hovered: 0, changes: 0, ticks: 0, stopped: 0};
        var listeners:Dynamic = {};
        function on(type:String, f:Dynamic->Void) {
            var list:Array<Dynamic->Void> = untyped listeners[type];
            if (list == null) {
                list = [];
                untyped listeners[type] = list;
            }
            list.push(f);
        }
        on("click", function(e:Dynamic) {
            var t:Dynamic = e.target;
            if (e.x >= t.x && e.x < t.x + t.w && e.y >= t.y && e.y < t.y + t.h) {
                t.hits++;
                state.clicks++;
            }
        });
        on("click", function(e:Dynamic) {
            if (e.target.hits % 5 == 4) {
                e.stopped = true;
                state.stopped++;
            }
        });
        on("click", function(e:Dynamic) state.clicks += 2);
        on("over", function(e:Dynamic) {
            e.target.hovered = true;
            state.hovered++;
        });
        on("out", function(e:Dynamic) e.target.hovered = false);
        on("change", function(e:Dynamic) {
            e.target.value += e.delta;
            state.changes += e.delta;
        });
        on("tick", function(e:Dynamic) state.ticks++);
        for (i in 0...count) {
            var e:Dynamic = {
                type: types[i % 5],
                target: widgets[(i * 7) % 24],
                x: (i * 13) % 600,
                y: (i * 29) % 240,
                delta: i % 3 - 1
            };
            var list:Array<Dynamic->Void> = untyped listeners[e.type];
            for (f in list) {
                f(e);
                if (e.stopped) break;
            }
        }
        var sum = 0;
        for (w in widgets) sum += w.hits * 3 + w.value;
        Out.line("events " + state.clicks + " " + state.hovered + " " + state.changes + " " + state.ticks + " "
            + state.stopped + " " + sum);
    }
}
