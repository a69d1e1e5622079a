// What the input host program (tests/host_input.c) works on: a stage listener of keyDown, a square sprite
// with a listener of mouseMove, and an input text field beside it. Each listener traces what it heard. The
// host adds and removes a stage listener of any event type through the registered function "listen", and
// selects the field's text from a position to its end through "selectFrom".
import flash.display.Sprite;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;
import flash.text.TextField;
import flash.text.TextFieldType;

class Main {
    static function heard(e:Event) {
        Out.line("heard " + e.type);
    }

    static function keyDown(e:KeyboardEvent) {
        Out.line("keyDown " + e.keyCode);
    }

    // The stage's listener of a type on or off; the movie's own keyDown listener goes and comes back with
    // the host's of that type.
    static function listen(type:String, on:Bool):Bool {
        var stage = flash.Lib.current.stage;
        if (on) stage.addEventListener(type, heard) else stage.removeEventListener(type, heard);
        if (type == KeyboardEvent.KEY_DOWN) {
            if (on) stage.addEventListener(type, keyDown) else stage.removeEventListener(type, keyDown);
        }
        return on;
    }

    static function main() {
        var root = flash.Lib.current;
        root.stage.addEventListener(KeyboardEvent.KEY_DOWN, keyDown);
        // The square covers (100, 100) to (150, 150) of the stage.
        var square = new Sprite();
        square.graphics.beginFill(0x336699);
        square.graphics.drawRect(0, 0, 50, 50);
        square.graphics.endFill();
        square.x = 100;
        square.y = 100;
        square.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent) {
            Out.line("mouseMove " + e.localX + " " + e.localY);
        });
        root.addChild(square);
        // The field covers (300, 100) to (400, 120); Tab reaches it.
        var field = new TextField();
        field.type = TextFieldType.INPUT;
        field.x = 300;
        field.y = 100;
        field.width = 100;
        field.height = 20;
        field.text = "typed";
        field.tabEnabled = true;
        root.addChild(field);
        ExternalInterface.addCallback("listen", listen);
        ExternalInterface.addCallback("selectFrom", function(begin:Int) {
            field.setSelection(begin, field.length);
            return field.length;
        });
        Out.line("host input ready");
    }
}
