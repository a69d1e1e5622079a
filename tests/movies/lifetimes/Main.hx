// Display objects whose lifetimes cross, for the destruction of the player: buttons that show states a
// script gave them (one shape in several slots of two buttons, a state that is on the display list, the
// button's own empty states replaced) and an input field that holds the focus. The fault driver clicks
// and types into it before it destroys the player.
import flash.display.Shape;
import flash.display.SimpleButton;
import flash.display.Sprite;
import flash.events.KeyboardEvent;
import flash.text.TextField;
import flash.text.TextFieldType;

class Main {
    static function main() {
        var root = flash.Lib.current;
        var shape = new Shape();
        shape.graphics.beginFill(0xCC3300);
        shape.graphics.drawRect(0, 0, 40, 40);
        shape.graphics.endFill();
        // Off the display list, showing the shape in every slot.
        var loose = new SimpleButton(shape, shape, shape, shape);
        // On the display list, its own empty states replaced by the shape and by a sprite of the root.
        var placed = new SimpleButton();
        placed.upState = shape;
        placed.hitTestState = shape;
        placed.x = 100;
        placed.y = 100;
        root.addChild(placed);
        var sprite = new Sprite();
        root.addChild(sprite);
        placed.overState = sprite;
        loose.downState = sprite;
        var field = new TextField();
        field.type = TextFieldType.INPUT;
        field.x = 300;
        field.y = 100;
        field.width = 100;
        field.height = 20;
        root.addChild(field);
        root.stage.focus = field;
        root.stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent) {
            Out.line("keyDown " + e.keyCode);
        });
        Out.line("loose " + (loose.upState == shape) + " " + (loose.hitTestState == shape));
        Out.line("placed " + (placed.upState == shape) + " " + (placed.overState == sprite) + " " + (sprite.parent == root));
        Out.line("focus " + (root.stage.focus == field));
    }
}
