// Child lists: a container of n shapes, read by index from 0 to numChildren - 1 (the loop of a scrolling
// list or an inventory), asked each child's index in turn, and emptied by removeChildAt(0). The host
// calls each step through ExternalInterface and times it (bench_display_children); the container is on
// the stage, as a list a game shows is.
import flash.display.Shape;
import flash.display.Sprite;
import flash.external.ExternalInterface;

class Main {
    static var list:Sprite;

    // Makes a container of n shapes on the stage (replacing the last one).
    static function fill(n:Int):Int {
        var root = flash.Lib.current;
        if (list != null) root.removeChild(list);
        list = new Sprite();
        root.addChild(list);
        for (i in 0...n) {
            var item = new Shape();
            item.y = i;
            list.addChild(item);
        }
        return list.numChildren;
    }

    // Reads every child by index. Nothing else is read and nothing is made, so that the pass is the reads
    // alone (a Number made per child would bring the collector in).
    static function pass():Int {
        var found = 0;
        for (i in 0...list.numChildren) if (list.getChildAt(i) != null) found++;
        return found;
    }

    // The index of every child in list order.
    static function indexes():Int {
        var sum = 0;
        for (i in 0...list.numChildren) sum += list.getChildIndex(list.getChildAt(i));
        return sum;
    }

    // Removes every child from the front.
    static function removeAll():Int {
        var removed = 0;
        while (list.numChildren > 0) {
            list.removeChildAt(0);
            removed++;
        }
        return removed;
    }

    static function main() {
        ExternalInterface.addCallback("fill", fill);
        ExternalInterface.addCallback("pass", pass);
        ExternalInterface.addCallback("indexes", indexes);
        ExternalInterface.addCallback("removeAll", removeAll);
    }
}
