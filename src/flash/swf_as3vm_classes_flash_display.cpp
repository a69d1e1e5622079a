// Built-in classes of flash.display: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_display_object_construct);
// A declaration is needed here for each native that the tables below name and the registry header
// does not supply; a row naming an undeclared function does not compile. Properties take one
// native per direction, so a read-only one such as loaderInfo, mouseX or parent has only its get
// half.
AS3_NATIVE(as3_DisplayObject_get_alpha);
AS3_NATIVE(as3_DisplayObject_set_alpha);
AS3_NATIVE(as3_DisplayObject_get_blendMode);
AS3_NATIVE(as3_DisplayObject_set_blendMode);
AS3_NATIVE(as3_DisplayObject_get_cacheAsBitmap);
AS3_NATIVE(as3_DisplayObject_set_cacheAsBitmap);
AS3_NATIVE(as3_DisplayObject_get_filters);
AS3_NATIVE(as3_DisplayObject_set_filters);
AS3_NATIVE(as3_DisplayObject_get_height);
AS3_NATIVE(as3_DisplayObject_set_height);
AS3_NATIVE(as3_DisplayObject_get_loaderInfo);
AS3_NATIVE(as3_DisplayObject_get_mask);
AS3_NATIVE(as3_DisplayObject_set_mask);
AS3_NATIVE(as3_DisplayObject_get_mouseX);
AS3_NATIVE(as3_DisplayObject_get_mouseY);
AS3_NATIVE(as3_DisplayObject_get_name);
AS3_NATIVE(as3_DisplayObject_set_name);
AS3_NATIVE(as3_DisplayObject_get_parent);
AS3_NATIVE(as3_DisplayObject_get_root);
AS3_NATIVE(as3_DisplayObject_get_rotation);
AS3_NATIVE(as3_DisplayObject_set_rotation);
// rotationX, rotationY, rotationZ, scaleZ and z are the three-dimensional properties that came
// with Flash Player 10. Their rows in k_DisplayObject use the _SWF10 macros, while the natives
// themselves are declared like the rest.
AS3_NATIVE(as3_DisplayObject_get_rotationX);
AS3_NATIVE(as3_DisplayObject_set_rotationX);
AS3_NATIVE(as3_DisplayObject_get_rotationY);
AS3_NATIVE(as3_DisplayObject_set_rotationY);
AS3_NATIVE(as3_DisplayObject_get_rotationZ);
AS3_NATIVE(as3_DisplayObject_set_rotationZ);
AS3_NATIVE(as3_DisplayObject_get_scale9Grid);
AS3_NATIVE(as3_DisplayObject_set_scale9Grid);
AS3_NATIVE(as3_DisplayObject_get_scaleX);
AS3_NATIVE(as3_DisplayObject_set_scaleX);
AS3_NATIVE(as3_DisplayObject_get_scaleY);
AS3_NATIVE(as3_DisplayObject_set_scaleY);
AS3_NATIVE(as3_DisplayObject_get_scaleZ);
AS3_NATIVE(as3_DisplayObject_set_scaleZ);
AS3_NATIVE(as3_DisplayObject_get_scrollRect);
AS3_NATIVE(as3_DisplayObject_set_scrollRect);
AS3_NATIVE(as3_DisplayObject_get_stage);
AS3_NATIVE(as3_DisplayObject_get_transform);
AS3_NATIVE(as3_DisplayObject_set_transform);
AS3_NATIVE(as3_DisplayObject_get_visible);
AS3_NATIVE(as3_DisplayObject_set_visible);
AS3_NATIVE(as3_DisplayObject_get_width);
AS3_NATIVE(as3_DisplayObject_set_width);
AS3_NATIVE(as3_DisplayObject_get_x);
AS3_NATIVE(as3_DisplayObject_set_x);
AS3_NATIVE(as3_DisplayObject_get_y);
AS3_NATIVE(as3_DisplayObject_set_y);
AS3_NATIVE(as3_DisplayObject_get_z);
AS3_NATIVE(as3_DisplayObject_set_z);
// getBounds and getRect answer the same question in the ActionScript 3 API except that getBounds
// counts line thickness and getRect does not, which is why they are two natives and not one.
AS3_NATIVE(as3_DisplayObject_getBounds);
AS3_NATIVE(as3_DisplayObject_getRect);
// globalToLocal and localToGlobal are inverse mappings in the API: converting a point one way and
// then back should give the original point, up to rounding. A change to one has to be matched in
// the other.
AS3_NATIVE(as3_DisplayObject_globalToLocal);
AS3_NATIVE(as3_DisplayObject_hitTestObject);
AS3_NATIVE(as3_DisplayObject_hitTestPoint);
AS3_NATIVE(as3_DisplayObject_localToGlobal);
// The natives from here to the tabIndex setter belong to input and focus. InteractiveObject's
// table binds them, so Sprite, SimpleButton and Stage inherit them while Shape and Bitmap, which
// derive straight from DisplayObject, do not have them.
AS3_NATIVE(as3_InteractiveObject_get_doubleClickEnabled);
AS3_NATIVE(as3_InteractiveObject_set_doubleClickEnabled);
AS3_NATIVE(as3_InteractiveObject_get_mouseEnabled);
AS3_NATIVE(as3_InteractiveObject_set_mouseEnabled);
AS3_NATIVE(as3_InteractiveObject_get_tabEnabled);
AS3_NATIVE(as3_InteractiveObject_set_tabEnabled);
AS3_NATIVE(as3_InteractiveObject_get_tabIndex);
AS3_NATIVE(as3_InteractiveObject_set_tabIndex);
AS3_NATIVE(as3_DisplayObjectContainer_get_mouseChildren);
AS3_NATIVE(as3_DisplayObjectContainer_set_mouseChildren);
// numChildren has no set half, because the child count changes only as a result of the adding and
// removing methods below.
AS3_NATIVE(as3_DisplayObjectContainer_get_numChildren);
AS3_NATIVE(as3_DisplayObjectContainer_get_tabChildren);
AS3_NATIVE(as3_DisplayObjectContainer_set_tabChildren);
AS3_NATIVE(as3_DisplayObjectContainer_addChild);
AS3_NATIVE(as3_DisplayObjectContainer_addChildAt);
AS3_NATIVE(as3_DisplayObjectContainer_contains);
AS3_NATIVE(as3_DisplayObjectContainer_getChildAt);
AS3_NATIVE(as3_DisplayObjectContainer_getChildByName);
AS3_NATIVE(as3_DisplayObjectContainer_getChildIndex);
AS3_NATIVE(as3_DisplayObjectContainer_getObjectsUnderPoint);
AS3_NATIVE(as3_DisplayObjectContainer_removeChild);
AS3_NATIVE(as3_DisplayObjectContainer_removeChildAt);
AS3_NATIVE(as3_DisplayObjectContainer_setChildIndex);
AS3_NATIVE(as3_DisplayObjectContainer_swapChildren);
AS3_NATIVE(as3_DisplayObjectContainer_swapChildrenAt);
AS3_NATIVE(as3_Sprite_get_buttonMode);
AS3_NATIVE(as3_Sprite_set_buttonMode);
AS3_NATIVE(as3_Sprite_get_dropTarget);
// Shared by Sprite and Shape, whose tables both bind it as the graphics getter. A change here must
// suit objects of both classes, and of MovieClip, which inherits the getter from Sprite.
AS3_NATIVE(as3_get_graphics);
AS3_NATIVE(as3_Sprite_get_hitArea);
AS3_NATIVE(as3_Sprite_set_hitArea);
AS3_NATIVE(as3_Sprite_startDrag);
AS3_NATIVE(as3_Sprite_stopDrag);
// Borrowed from Error: FrameLabel binds it as its name getter. A FrameLabel must therefore keep
// its name where this native reads an Error's message, and moving that field in one class means
// moving it in the other.
AS3_NATIVE(as3_Error_get_message);
// The three Scene getters read objects that the VM builds itself through as3vm_make_scene_object;
// Scene's row binds as3_native_unsupported as its constructor, so scripts are not the source of
// these objects.
AS3_NATIVE(as3_Scene_get_labels);
AS3_NATIVE(as3_Scene_get_name);
AS3_NATIVE(as3_Scene_get_numFrames);
// MovieClip has a constructor of its own, where Sprite, its base, uses the
// as3_display_object_construct shared by DisplayObject, InteractiveObject, DisplayObjectContainer,
// Sprite and Shape.
AS3_NATIVE(as3_MovieClip_construct);
AS3_NATIVE(as3_MovieClip_get_currentFrame);
AS3_NATIVE(as3_MovieClip_get_currentLabel);
AS3_NATIVE(as3_MovieClip_get_currentLabels);
AS3_NATIVE(as3_MovieClip_get_currentScene);
AS3_NATIVE(as3_MovieClip_get_enabled);
AS3_NATIVE(as3_MovieClip_set_enabled);
// Serves both totalFrames and framesLoaded, so the two properties give the same number. A script
// that waits until framesLoaded reaches totalFrames finds the condition true at its first test.
AS3_NATIVE(as3_MovieClip_get_totalFrames);
AS3_NATIVE(as3_MovieClip_get_scenes);
AS3_NATIVE(as3_MovieClip_get_trackAsMenu);
AS3_NATIVE(as3_MovieClip_set_trackAsMenu);
AS3_NATIVE(as3_MovieClip_gotoAndPlay);
AS3_NATIVE(as3_MovieClip_gotoAndStop);
AS3_NATIVE(as3_MovieClip_nextFrame);
AS3_NATIVE(as3_MovieClip_nextScene);
AS3_NATIVE(as3_MovieClip_play);
AS3_NATIVE(as3_MovieClip_prevFrame);
AS3_NATIVE(as3_MovieClip_prevScene);
AS3_NATIVE(as3_MovieClip_stop);
// Takes frame numbers counted from 0, as as3vm_add_frame_script does, whereas gotoAndPlay,
// gotoAndStop and currentFrame count from 1 in the ActionScript 3 API. The script registered with
// 0 thus belongs to the frame that currentFrame reports as 1.
AS3_NATIVE(as3_MovieClip_addFrameScript);
// The constructor is all that MorphShape binds for itself. Its class row has no member table, so
// its properties and methods are those inherited from DisplayObject, and unlike Shape it offers no
// graphics getter.
AS3_NATIVE(as3_MorphShape_construct);
// These natives work on the object that the graphics getter of a Sprite or Shape returns. Graphics
// binds as3_native_unsupported as its constructor, so that getter is the way a script comes by
// one.
AS3_NATIVE(as3_Graphics_beginBitmapFill);
AS3_NATIVE(as3_Graphics_beginFill);
AS3_NATIVE(as3_Graphics_beginGradientFill);
AS3_NATIVE(as3_Graphics_clear);
AS3_NATIVE(as3_Graphics_curveTo);
AS3_NATIVE(as3_Graphics_drawCircle);
AS3_NATIVE(as3_Graphics_drawEllipse);
AS3_NATIVE(as3_Graphics_drawRect);
AS3_NATIVE(as3_Graphics_drawRoundRect);
AS3_NATIVE(as3_Graphics_endFill);
AS3_NATIVE(as3_Graphics_lineGradientStyle);
AS3_NATIVE(as3_Graphics_lineStyle);
AS3_NATIVE(as3_Graphics_lineTo);
AS3_NATIVE(as3_Graphics_moveTo);
AS3_NATIVE(as3_BitmapData_construct);
// Only the height has a getter of its own; the width is read by the generic as3_get_i32_field2.
// The width therefore has to stay in the field which that native reads.
AS3_NATIVE(as3_BitmapData_get_height);
AS3_NATIVE(as3_BitmapData_get_transparent);
AS3_NATIVE(as3_BitmapData_clone);
// Bitmap is the display object and BitmapData the pixels it shows. They are unrelated by
// inheritance: Bitmap derives from DisplayObject and reaches its pixels through the bitmapData
// property, while BitmapData derives from Object.
AS3_NATIVE(as3_Bitmap_construct);
AS3_NATIVE(as3_Bitmap_get_bitmapData);
AS3_NATIVE(as3_Bitmap_set_bitmapData);
AS3_NATIVE(as3_Bitmap_get_pixelSnapping);
AS3_NATIVE(as3_Bitmap_set_pixelSnapping);
AS3_NATIVE(as3_Bitmap_get_smoothing);
AS3_NATIVE(as3_Bitmap_set_smoothing);
// The four states are separate properties with a get and a set native each. They are not children
// in the sense of addChild, since SimpleButton derives from InteractiveObject and so has no child
// methods or numChildren.
AS3_NATIVE(as3_SimpleButton_construct);
AS3_NATIVE(as3_SimpleButton_get_downState);
AS3_NATIVE(as3_SimpleButton_set_downState);
AS3_NATIVE(as3_SimpleButton_get_enabled);
AS3_NATIVE(as3_SimpleButton_set_enabled);
AS3_NATIVE(as3_SimpleButton_get_hitTestState);
AS3_NATIVE(as3_SimpleButton_set_hitTestState);
AS3_NATIVE(as3_SimpleButton_get_overState);
AS3_NATIVE(as3_SimpleButton_set_overState);
AS3_NATIVE(as3_SimpleButton_get_upState);
AS3_NATIVE(as3_SimpleButton_set_upState);
// Serves bytesTotal and bytesLoaded alike. For a movie of 5000 bytes that this native reports as
// 5000, both properties read 5000, so a preloader dividing one by the other gets 1 from the start.
AS3_NATIVE(as3_LoaderInfo_get_bytesTotal);
AS3_NATIVE(as3_LoaderInfo_get_parameters);
// Runs when as3vm_get_stage_object first needs the Stage object, which it makes over the player's
// stage node.
AS3_NATIVE(as3_Stage_construct);
AS3_NATIVE(as3_Stage_get_quality);
AS3_NATIVE(as3_Stage_set_quality);
AS3_NATIVE(as3_Stage_get_align);
AS3_NATIVE(as3_Stage_set_align);
AS3_NATIVE(as3_Stage_get_focus);
AS3_NATIVE(as3_Stage_set_focus);
AS3_NATIVE(as3_Stage_get_frameRate);
AS3_NATIVE(as3_Stage_set_frameRate);
AS3_NATIVE(as3_Stage_get_scaleMode);
AS3_NATIVE(as3_Stage_set_scaleMode);
AS3_NATIVE(as3_Stage_get_stageFocusRect);
AS3_NATIVE(as3_Stage_set_stageFocusRect);
// stageHeight and stageWidth have get natives only. Their setter rows in k_Stage are bound to the
// shared as3_native_type_error, so no set native is declared for them.
AS3_NATIVE(as3_Stage_get_stageHeight);
AS3_NATIVE(as3_Stage_get_stageWidth);
AS3_NATIVE(as3_Stage_invalidate);
// Named in the row of each class here that descends from EventDispatcher, from DisplayObject to
// Stage and LoaderInfo. Each row states its finalizer explicitly, so a new class of that family
// has to name it as well.
AS3_FINALIZER(as3_EventDispatcher_finalize);
// BitmapData is the one class in this package with a finalizer of its own; it derives from Object,
// so the EventDispatcher finalizer does not apply to it. Bitmap, in spite of its name, uses the
// EventDispatcher one.
AS3_FINALIZER(as3_BitmapData_finalize);

// These constants are uint numbers, not Strings: ActionScriptVersion.ACTIONSCRIPT3 reads as 3.
// Like the other tables made only of constants, this one belongs to a class that derives from
// Object and has as3_native_unsupported as its constructor.
static const As3BuiltinMember k_ActionScriptVersion[] = {
    AS3_CONSTANT_UINT("ACTIONSCRIPT2", 2),
    AS3_CONSTANT_UINT("ACTIONSCRIPT3", 3),
};

// Each constant equals the number in its name, so versions can be compared by size: FLASH9 is 9
// and FLASH10 is 10, and 9 < 10 holds, which it would not if they were Strings compared as text.
static const As3BuiltinMember k_SWFVersion[] = {
    AS3_CONSTANT_UINT("FLASH1", 1),
    AS3_CONSTANT_UINT("FLASH2", 2),
    AS3_CONSTANT_UINT("FLASH3", 3),
    AS3_CONSTANT_UINT("FLASH4", 4),
    AS3_CONSTANT_UINT("FLASH5", 5),
    AS3_CONSTANT_UINT("FLASH6", 6),
    AS3_CONSTANT_UINT("FLASH7", 7),
    AS3_CONSTANT_UINT("FLASH8", 8),
    AS3_CONSTANT_UINT("FLASH9", 9),
    AS3_CONSTANT_UINT("FLASH10", 10),
};

// The value, not the constant's name, is what a script passes to the blendMode property. Here the
// value is the name in lower case, without a separator: HARDLIGHT gives "hardlight". A value spelt
// differently from what the blendMode natives use would break assignments made through the
// constant.
static const As3BuiltinMember k_BlendMode[] = {
    AS3_CONSTANT_STRING("ADD", "add"),
    AS3_CONSTANT_STRING("ALPHA", "alpha"),
    AS3_CONSTANT_STRING("DARKEN", "darken"),
    AS3_CONSTANT_STRING("DIFFERENCE", "difference"),
    AS3_CONSTANT_STRING("ERASE", "erase"),
    AS3_CONSTANT_STRING("HARDLIGHT", "hardlight"),
    AS3_CONSTANT_STRING("INVERT", "invert"),
    AS3_CONSTANT_STRING("LAYER", "layer"),
    AS3_CONSTANT_STRING("LIGHTEN", "lighten"),
    AS3_CONSTANT_STRING("MULTIPLY", "multiply"),
    AS3_CONSTANT_STRING("NORMAL", "normal"),
    AS3_CONSTANT_STRING("OVERLAY", "overlay"),
    AS3_CONSTANT_STRING("SCREEN", "screen"),
    AS3_CONSTANT_STRING("SUBTRACT", "subtract"),
};

// The values meant for Bitmap's pixelSnapping property, again the constant's name in lower case.
// They must agree with the spellings that as3_Bitmap_get_pixelSnapping and
// as3_Bitmap_set_pixelSnapping use.
static const As3BuiltinMember k_PixelSnapping[] = {
    AS3_CONSTANT_STRING("ALWAYS", "always"),
    AS3_CONSTANT_STRING("AUTO", "auto"),
    AS3_CONSTANT_STRING("NEVER", "never"),
};

// Members that the whole display family inherits. A property that can be written takes two rows
// with the same name, a getter and a setter; leaving out the second makes it read-only, as with
// parent, root, stage, loaderInfo, mouseX and mouseY. opaqueBackground accepts an assignment but
// keeps nothing, since its setter is the shared no-op and its getter returns null. Rows with the
// _SWF10 macros are for members that belong to version 10, and a further member of that generation
// belongs under the same macros.
static const As3BuiltinMember k_DisplayObject[] = {
    AS3_HIDDEN(1),
    AS3_GETTER("accessibilityProperties", as3_native_unsupported),
    AS3_SETTER("accessibilityProperties", as3_native_unsupported),
    AS3_GETTER("alpha", as3_DisplayObject_get_alpha),
    AS3_SETTER("alpha", as3_DisplayObject_set_alpha),
    AS3_GETTER("blendMode", as3_DisplayObject_get_blendMode),
    AS3_SETTER("blendMode", as3_DisplayObject_set_blendMode),
    AS3_GETTER("cacheAsBitmap", as3_DisplayObject_get_cacheAsBitmap),
    AS3_SETTER("cacheAsBitmap", as3_DisplayObject_set_cacheAsBitmap),
    AS3_GETTER("filters", as3_DisplayObject_get_filters),
    AS3_SETTER("filters", as3_DisplayObject_set_filters),
    AS3_GETTER("height", as3_DisplayObject_get_height),
    AS3_SETTER("height", as3_DisplayObject_set_height),
    AS3_GETTER("loaderInfo", as3_DisplayObject_get_loaderInfo),
    AS3_GETTER("mask", as3_DisplayObject_get_mask),
    AS3_SETTER("mask", as3_DisplayObject_set_mask),
    AS3_GETTER("mouseX", as3_DisplayObject_get_mouseX),
    AS3_GETTER("mouseY", as3_DisplayObject_get_mouseY),
    AS3_GETTER("name", as3_DisplayObject_get_name),
    AS3_SETTER("name", as3_DisplayObject_set_name),
    AS3_GETTER("opaqueBackground", as3_native_return_null),
    AS3_SETTER("opaqueBackground", as3_native_no_op),
    AS3_GETTER("parent", as3_DisplayObject_get_parent),
    AS3_GETTER("root", as3_DisplayObject_get_root),
    AS3_GETTER("rotation", as3_DisplayObject_get_rotation),
    AS3_SETTER("rotation", as3_DisplayObject_set_rotation),
    AS3_GETTER_SWF10("rotationX", as3_DisplayObject_get_rotationX),
    AS3_SETTER_SWF10("rotationX", as3_DisplayObject_set_rotationX),
    AS3_GETTER_SWF10("rotationY", as3_DisplayObject_get_rotationY),
    AS3_SETTER_SWF10("rotationY", as3_DisplayObject_set_rotationY),
    AS3_GETTER_SWF10("rotationZ", as3_DisplayObject_get_rotationZ),
    AS3_SETTER_SWF10("rotationZ", as3_DisplayObject_set_rotationZ),
    AS3_GETTER("scale9Grid", as3_DisplayObject_get_scale9Grid),
    AS3_SETTER("scale9Grid", as3_DisplayObject_set_scale9Grid),
    AS3_GETTER("scaleX", as3_DisplayObject_get_scaleX),
    AS3_SETTER("scaleX", as3_DisplayObject_set_scaleX),
    AS3_GETTER("scaleY", as3_DisplayObject_get_scaleY),
    AS3_SETTER("scaleY", as3_DisplayObject_set_scaleY),
    AS3_GETTER_SWF10("scaleZ", as3_DisplayObject_get_scaleZ),
    AS3_SETTER_SWF10("scaleZ", as3_DisplayObject_set_scaleZ),
    AS3_GETTER("scrollRect", as3_DisplayObject_get_scrollRect),
    AS3_SETTER("scrollRect", as3_DisplayObject_set_scrollRect),
    AS3_GETTER("stage", as3_DisplayObject_get_stage),
    AS3_GETTER("transform", as3_DisplayObject_get_transform),
    AS3_SETTER("transform", as3_DisplayObject_set_transform),
    AS3_GETTER("visible", as3_DisplayObject_get_visible),
    AS3_SETTER("visible", as3_DisplayObject_set_visible),
    AS3_GETTER("width", as3_DisplayObject_get_width),
    AS3_SETTER("width", as3_DisplayObject_set_width),
    AS3_GETTER("x", as3_DisplayObject_get_x),
    AS3_SETTER("x", as3_DisplayObject_set_x),
    AS3_GETTER("y", as3_DisplayObject_get_y),
    AS3_SETTER("y", as3_DisplayObject_set_y),
    AS3_GETTER_SWF10("z", as3_DisplayObject_get_z),
    AS3_SETTER_SWF10("z", as3_DisplayObject_set_z),
    AS3_METHOD("getBounds", as3_DisplayObject_getBounds),
    AS3_METHOD("getRect", as3_DisplayObject_getRect),
    AS3_METHOD("globalToLocal", as3_DisplayObject_globalToLocal),
    AS3_METHOD("hitTestObject", as3_DisplayObject_hitTestObject),
    AS3_METHOD("hitTestPoint", as3_DisplayObject_hitTestPoint),
    AS3_METHOD("localToGlobal", as3_DisplayObject_localToGlobal),
};

// contextMenu and focusRect have both halves, so scripts can assign to them, but the setter is a
// no-op and the getter returns null: after focusRect = true, reading focusRect still gives null.
// Stage replaces the setters of contextMenu and focusRect with its own rows, while the getters
// here still serve it.
static const As3BuiltinMember k_InteractiveObject[] = {
    AS3_GETTER("contextMenu", as3_native_return_null),
    AS3_SETTER("contextMenu", as3_native_no_op),
    AS3_GETTER("doubleClickEnabled", as3_InteractiveObject_get_doubleClickEnabled),
    AS3_SETTER("doubleClickEnabled", as3_InteractiveObject_set_doubleClickEnabled),
    AS3_GETTER("focusRect", as3_native_return_null),
    AS3_SETTER("focusRect", as3_native_no_op),
    AS3_GETTER("mouseEnabled", as3_InteractiveObject_get_mouseEnabled),
    AS3_SETTER("mouseEnabled", as3_InteractiveObject_set_mouseEnabled),
    AS3_GETTER("tabEnabled", as3_InteractiveObject_get_tabEnabled),
    AS3_SETTER("tabEnabled", as3_InteractiveObject_set_tabEnabled),
    AS3_GETTER("tabIndex", as3_InteractiveObject_get_tabIndex),
    AS3_SETTER("tabIndex", as3_InteractiveObject_set_tabIndex),
};

// The child list is changed through the methods and only measured by numChildren, which has no
// setter. In the ActionScript 3 API child indexes run from 0: with 3 children, getChildAt takes 0
// to 2, while addChildAt also takes 3, which appends. textSnapshot reads as null and
// areInaccessibleObjectsUnderPoint answers false, both through shared natives that need no state
// from the container.
static const As3BuiltinMember k_DisplayObjectContainer[] = {
    AS3_GETTER("mouseChildren", as3_DisplayObjectContainer_get_mouseChildren),
    AS3_SETTER("mouseChildren", as3_DisplayObjectContainer_set_mouseChildren),
    AS3_GETTER("numChildren", as3_DisplayObjectContainer_get_numChildren),
    AS3_GETTER("tabChildren", as3_DisplayObjectContainer_get_tabChildren),
    AS3_SETTER("tabChildren", as3_DisplayObjectContainer_set_tabChildren),
    AS3_GETTER("textSnapshot", as3_native_return_null),
    AS3_METHOD("addChild", as3_DisplayObjectContainer_addChild),
    AS3_METHOD("addChildAt", as3_DisplayObjectContainer_addChildAt),
    AS3_METHOD("areInaccessibleObjectsUnderPoint", as3_native_return_false),
    AS3_METHOD("contains", as3_DisplayObjectContainer_contains),
    AS3_METHOD("getChildAt", as3_DisplayObjectContainer_getChildAt),
    AS3_METHOD("getChildByName", as3_DisplayObjectContainer_getChildByName),
    AS3_METHOD("getChildIndex", as3_DisplayObjectContainer_getChildIndex),
    AS3_METHOD("getObjectsUnderPoint", as3_DisplayObjectContainer_getObjectsUnderPoint),
    AS3_METHOD("removeChild", as3_DisplayObjectContainer_removeChild),
    AS3_METHOD("removeChildAt", as3_DisplayObjectContainer_removeChildAt),
    AS3_METHOD("setChildIndex", as3_DisplayObjectContainer_setChildIndex),
    AS3_METHOD("swapChildren", as3_DisplayObjectContainer_swapChildren),
    AS3_METHOD("swapChildrenAt", as3_DisplayObjectContainer_swapChildrenAt),
};

// Adds to a container what can be drawn on and dragged. useHandCursor can be assigned but does not
// hold the value: its setter is the shared no-op and its getter returns false, so setting it to
// true and reading it back gives false. dropTarget and graphics have no setter. MovieClip derives
// from Sprite and inherits these rows.
static const As3BuiltinMember k_Sprite[] = {
    AS3_HIDDEN(2),
    AS3_GETTER("buttonMode", as3_Sprite_get_buttonMode),
    AS3_SETTER("buttonMode", as3_Sprite_set_buttonMode),
    AS3_GETTER("dropTarget", as3_Sprite_get_dropTarget),
    AS3_GETTER("graphics", as3_get_graphics),
    AS3_GETTER("hitArea", as3_Sprite_get_hitArea),
    AS3_SETTER("hitArea", as3_Sprite_set_hitArea),
    AS3_GETTER("soundTransform", as3_native_unsupported),
    AS3_SETTER("soundTransform", as3_native_unsupported),
    AS3_GETTER("useHandCursor", as3_native_return_false),
    AS3_SETTER("useHandCursor", as3_native_no_op),
    AS3_METHOD("startDrag", as3_Sprite_startDrag),
    AS3_METHOD("stopDrag", as3_Sprite_stopDrag),
};

// Both getters are generic natives borrowed from elsewhere: as3_get_i32_field2 also reads
// BitmapData's width, and as3_Error_get_message also belongs to Error. The layout of a FrameLabel
// is therefore tied to what those natives read. There are no setters, and as3vm_make_scene_list
// builds the objects that scripts see.
static const As3BuiltinMember k_FrameLabel[] = {
    AS3_GETTER("frame", as3_get_i32_field2),
    AS3_GETTER("name", as3_Error_get_message),
};

// Read-only by having no setter rows, which fits objects that are permanent and shared: the header
// describes one Scene made per sprite definition, so a change made through one clip would show in
// others.
static const As3BuiltinMember k_Scene[] = {
    AS3_GETTER("labels", as3_Scene_get_labels),
    AS3_GETTER("name", as3_Scene_get_name),
    AS3_GETTER("numFrames", as3_Scene_get_numFrames),
};

// framesLoaded and totalFrames share one native and so agree. The position is read through
// currentFrame, currentLabel and currentScene, which have no setters; scripts move it with the
// goto, next and prev methods. addFrameScript is not in Adobe's public reference, but the
// constructors that authoring tools generate call it to attach timeline code, so the row must keep
// that exact name.
static const As3BuiltinMember k_MovieClip[] = {
    AS3_HIDDEN(3),
    AS3_GETTER("currentFrame", as3_MovieClip_get_currentFrame),
    AS3_GETTER("currentLabel", as3_MovieClip_get_currentLabel),
    AS3_GETTER("currentLabels", as3_MovieClip_get_currentLabels),
    AS3_GETTER("currentScene", as3_MovieClip_get_currentScene),
    AS3_GETTER("enabled", as3_MovieClip_get_enabled),
    AS3_SETTER("enabled", as3_MovieClip_set_enabled),
    AS3_GETTER("framesLoaded", as3_MovieClip_get_totalFrames),
    AS3_GETTER("scenes", as3_MovieClip_get_scenes),
    AS3_GETTER("totalFrames", as3_MovieClip_get_totalFrames),
    AS3_GETTER("trackAsMenu", as3_MovieClip_get_trackAsMenu),
    AS3_SETTER("trackAsMenu", as3_MovieClip_set_trackAsMenu),
    AS3_METHOD("gotoAndPlay", as3_MovieClip_gotoAndPlay),
    AS3_METHOD("gotoAndStop", as3_MovieClip_gotoAndStop),
    AS3_METHOD("nextFrame", as3_MovieClip_nextFrame),
    AS3_METHOD("nextScene", as3_MovieClip_nextScene),
    AS3_METHOD("play", as3_MovieClip_play),
    AS3_METHOD("prevFrame", as3_MovieClip_prevFrame),
    AS3_METHOD("prevScene", as3_MovieClip_prevScene),
    AS3_METHOD("stop", as3_MovieClip_stop),
    AS3_METHOD("addFrameScript", as3_MovieClip_addFrameScript),
};

// Shape offers drawing without the input, child and button members of Sprite, because it derives
// from DisplayObject. The graphics row names the same native as Sprite's, and both tables begin
// with the same AS3_HIDDEN(2) entry; check the two together when either changes.
static const As3BuiltinMember k_Shape[] = {
    AS3_HIDDEN(2),
    AS3_GETTER("graphics", as3_get_graphics),
};

// Values for the type argument of beginGradientFill and lineGradientStyle. In the ActionScript 3
// API a focal gradient is not a third type: it is "radial" with a focal point ratio other than 0.
static const As3BuiltinMember k_GradientType[] = {
    AS3_CONSTANT_STRING("LINEAR", "linear"),
    AS3_CONSTANT_STRING("RADIAL", "radial"),
};

// Here the value is not simply the name in lower case: LINEAR_RGB gives "linearRGB", with capitals
// at the end. The spelling matters because ActionScript compares Strings by case.
static const As3BuiltinMember k_InterpolationMethod[] = {
    AS3_CONSTANT_STRING("LINEAR_RGB", "linearRGB"),
    AS3_CONSTANT_STRING("RGB", "rgb"),
};

// In the API these say how a gradient continues outside its own range: "pad" holds the end colour,
// "reflect" runs back and forth, and "repeat" starts again from the first colour.
static const As3BuiltinMember k_SpreadMethod[] = {
    AS3_CONSTANT_STRING("PAD", "pad"),
    AS3_CONSTANT_STRING("REFLECT", "reflect"),
    AS3_CONSTANT_STRING("REPEAT", "repeat"),
};

// Values for the scaleMode argument of lineStyle. They are distinct from those of StageScaleMode,
// which shares the word scale but has other Strings, so "none" here is not "noScale" there.
static const As3BuiltinMember k_LineScaleMode[] = {
    AS3_CONSTANT_STRING("NORMAL", "normal"),
    AS3_CONSTANT_STRING("NONE", "none"),
    AS3_CONSTANT_STRING("VERTICAL", "vertical"),
    AS3_CONSTANT_STRING("HORIZONTAL", "horizontal"),
};

// "round" is also a JointStyle value, so the String alone does not say which of the two was meant;
// lineStyle tells them apart by argument position, with caps before joints in the API.
static const As3BuiltinMember k_CapsStyle[] = {
    AS3_CONSTANT_STRING("NONE", "none"),
    AS3_CONSTANT_STRING("ROUND", "round"),
    AS3_CONSTANT_STRING("SQUARE", "square"),
};

// Values for the joints argument of lineStyle. In the API the miter limit that follows it matters
// only for "miter".
static const As3BuiltinMember k_JointStyle[] = {
    AS3_CONSTANT_STRING("BEVEL", "bevel"),
    AS3_CONSTANT_STRING("MITER", "miter"),
    AS3_CONSTANT_STRING("ROUND", "round"),
};

// Scripts reach these methods on the object returned by the graphics getter. In the API order
// matters: a begin call opens a fill that later drawing calls use until endFill, and lineTo and
// curveTo start from where the previous call ended, so moveTo sets the start. curveTo takes the
// control point before the end point.
static const As3BuiltinMember k_Graphics[] = {
    AS3_HIDDEN(1),
    AS3_METHOD("beginBitmapFill", as3_Graphics_beginBitmapFill),
    AS3_METHOD("beginFill", as3_Graphics_beginFill),
    AS3_METHOD("beginGradientFill", as3_Graphics_beginGradientFill),
    AS3_METHOD("clear", as3_Graphics_clear),
    AS3_METHOD("curveTo", as3_Graphics_curveTo),
    AS3_METHOD("drawCircle", as3_Graphics_drawCircle),
    AS3_METHOD("drawEllipse", as3_Graphics_drawEllipse),
    AS3_METHOD("drawRect", as3_Graphics_drawRect),
    AS3_METHOD("drawRoundRect", as3_Graphics_drawRoundRect),
    AS3_METHOD("endFill", as3_Graphics_endFill),
    AS3_METHOD("lineGradientStyle", as3_Graphics_lineGradientStyle),
    AS3_METHOD("lineStyle", as3_Graphics_lineStyle),
    AS3_METHOD("lineTo", as3_Graphics_lineTo),
    AS3_METHOD("moveTo", as3_Graphics_moveTo),
};

// height, transparent and clone have natives of their own and width uses the generic
// as3_get_i32_field2. The other rows bind the shared as3_native_unsupported, which keeps the names
// on the class; to give one a native, declare it with AS3_NATIVE above and change the second
// argument of its row. The size properties have no setters, so a BitmapData keeps the size it was
// made with as far as scripts are concerned.
static const As3BuiltinMember k_BitmapData[] = {
    AS3_GETTER("height", as3_BitmapData_get_height),
    AS3_GETTER("rect", as3_native_unsupported),
    AS3_GETTER("transparent", as3_BitmapData_get_transparent),
    AS3_GETTER("width", as3_get_i32_field2),
    AS3_METHOD("applyFilter", as3_native_unsupported),
    AS3_METHOD("clone", as3_BitmapData_clone),
    AS3_METHOD("colorTransform", as3_native_unsupported),
    AS3_METHOD("compare", as3_native_unsupported),
    AS3_METHOD("copyChannel", as3_native_unsupported),
    AS3_METHOD("copyPixels", as3_native_unsupported),
    AS3_METHOD("dispose", as3_native_unsupported),
    AS3_METHOD("draw", as3_native_unsupported),
    AS3_METHOD("fillRect", as3_native_unsupported),
    AS3_METHOD("floodFill", as3_native_unsupported),
    AS3_METHOD("generateFilterRect", as3_native_unsupported),
    AS3_METHOD("getColorBoundsRect", as3_native_unsupported),
    AS3_METHOD("getPixel", as3_native_unsupported),
    AS3_METHOD("getPixel32", as3_native_unsupported),
    AS3_METHOD("getPixels", as3_native_unsupported),
    AS3_METHOD("hitTest", as3_native_unsupported),
    AS3_METHOD("lock", as3_native_unsupported),
    AS3_METHOD("merge", as3_native_unsupported),
    AS3_METHOD("noise", as3_native_unsupported),
    AS3_METHOD("paletteMap", as3_native_unsupported),
    AS3_METHOD("perlinNoise", as3_native_unsupported),
    AS3_METHOD("pixelDissolve", as3_native_unsupported),
    AS3_METHOD("scroll", as3_native_unsupported),
    AS3_METHOD("setPixel", as3_native_unsupported),
    AS3_METHOD("setPixel32", as3_native_unsupported),
    AS3_METHOD("setPixels", as3_native_unsupported),
    AS3_METHOD("threshold", as3_native_unsupported),
    AS3_METHOD("unlock", as3_native_unsupported),
};

// Each of the three properties can be written as well as read. Size and position are not here:
// width, height, x and y come from DisplayObject, the base class.
static const As3BuiltinMember k_Bitmap[] = {
    AS3_GETTER("bitmapData", as3_Bitmap_get_bitmapData),
    AS3_SETTER("bitmapData", as3_Bitmap_set_bitmapData),
    AS3_GETTER("pixelSnapping", as3_Bitmap_get_pixelSnapping),
    AS3_SETTER("pixelSnapping", as3_Bitmap_set_pixelSnapping),
    AS3_GETTER("smoothing", as3_Bitmap_get_smoothing),
    AS3_SETTER("smoothing", as3_Bitmap_set_smoothing),
};

// enabled has its own pair of natives, separate from MovieClip's property of the same name, since
// the two classes meet only at InteractiveObject and that class has no enabled. useHandCursor
// behaves as on Sprite: it takes assignments and reads as false.
static const As3BuiltinMember k_SimpleButton[] = {
    AS3_GETTER("downState", as3_SimpleButton_get_downState),
    AS3_SETTER("downState", as3_SimpleButton_set_downState),
    AS3_GETTER("enabled", as3_SimpleButton_get_enabled),
    AS3_SETTER("enabled", as3_SimpleButton_set_enabled),
    AS3_GETTER("hitTestState", as3_SimpleButton_get_hitTestState),
    AS3_SETTER("hitTestState", as3_SimpleButton_set_hitTestState),
    AS3_GETTER("overState", as3_SimpleButton_get_overState),
    AS3_SETTER("overState", as3_SimpleButton_set_overState),
    AS3_GETTER("soundTransform", as3_native_unsupported),
    AS3_SETTER("soundTransform", as3_native_unsupported),
    AS3_GETTER("trackAsMenu", as3_native_unsupported),
    AS3_SETTER("trackAsMenu", as3_native_unsupported),
    AS3_GETTER("upState", as3_SimpleButton_get_upState),
    AS3_SETTER("upState", as3_SimpleButton_set_upState),
    AS3_GETTER("useHandCursor", as3_native_return_false),
    AS3_SETTER("useHandCursor", as3_native_no_op),
};

// Getters only, so scripts can read a movie's information but not change it. bytesLoaded and
// bytesTotal share a native and are equal. The class derives from EventDispatcher, not
// DisplayObject, and its constructor is the shared no-op, which leaves no work of its own to do at
// construction.
static const As3BuiltinMember k_LoaderInfo[] = {
    AS3_GETTER("actionScriptVersion", as3_native_unsupported),
    AS3_GETTER("applicationDomain", as3_native_unsupported),
    AS3_GETTER("bytes", as3_native_return_null),
    AS3_GETTER("bytesLoaded", as3_LoaderInfo_get_bytesTotal),
    AS3_GETTER("bytesTotal", as3_LoaderInfo_get_bytesTotal),
    AS3_GETTER("childAllowsParent", as3_native_unsupported),
    AS3_GETTER("content", as3_native_unsupported),
    AS3_GETTER("contentType", as3_native_unsupported),
    AS3_GETTER("frameRate", as3_native_unsupported),
    AS3_GETTER("height", as3_native_unsupported),
    AS3_GETTER("loader", as3_native_unsupported),
    AS3_GETTER("loaderURL", as3_native_unsupported),
    AS3_GETTER("parameters", as3_LoaderInfo_get_parameters),
    AS3_GETTER("parentAllowsChild", as3_native_unsupported),
    AS3_GETTER("sameDomain", as3_native_unsupported),
    AS3_GETTER("sharedEvents", as3_native_unsupported),
    AS3_GETTER("swfVersion", as3_native_unsupported),
    AS3_GETTER("url", as3_native_return_empty_string),
    AS3_GETTER("width", as3_native_unsupported),
};

// Loader derives from DisplayObjectContainer, so the child methods and the display properties come
// by inheritance and only the loading members need rows here.
static const As3BuiltinMember k_Loader[] = {
    AS3_GETTER("content", as3_native_unsupported),
    AS3_GETTER("contentLoaderInfo", as3_native_unsupported),
    AS3_METHOD("close", as3_native_unsupported),
    AS3_METHOD("load", as3_native_unsupported),
    AS3_METHOD("loadBytes", as3_native_unsupported),
    AS3_METHOD("unload", as3_native_unsupported),
};

// The underscore in a name becomes a capital in the value: EXACT_FIT gives "exactFit" and SHOW_ALL
// gives "showAll". These are the Strings meant for Stage's scaleMode property.
static const As3BuiltinMember k_StageScaleMode[] = {
    AS3_CONSTANT_STRING("EXACT_FIT", "exactFit"),
    AS3_CONSTANT_STRING("NO_BORDER", "noBorder"),
    AS3_CONSTANT_STRING("NO_SCALE", "noScale"),
    AS3_CONSTANT_STRING("SHOW_ALL", "showAll"),
};

// The values are the initials of the edges, with the vertical edge first: TOP_LEFT gives "TL" and
// BOTTOM_RIGHT gives "BR". There is no constant for centring; in the API that is an align value
// naming no edge.
static const As3BuiltinMember k_StageAlign[] = {
    AS3_CONSTANT_STRING("TOP", "T"),
    AS3_CONSTANT_STRING("BOTTOM", "B"),
    AS3_CONSTANT_STRING("BOTTOM_LEFT", "BL"),
    AS3_CONSTANT_STRING("BOTTOM_RIGHT", "BR"),
    AS3_CONSTANT_STRING("LEFT", "L"),
    AS3_CONSTANT_STRING("RIGHT", "R"),
    AS3_CONSTANT_STRING("TOP_LEFT", "TL"),
    AS3_CONSTANT_STRING("TOP_RIGHT", "TR"),
};

// Values meant for Stage's displayState property. Its setter is the shared no-op, so assigning
// either of them is accepted and changes nothing.
static const As3BuiltinMember k_StageDisplayState[] = {
    AS3_CONSTANT_STRING("FULL_SCREEN", "fullScreen"),
    AS3_CONSTANT_STRING("NORMAL", "normal"),
};

// Values meant for Stage's quality property, which has its own get and set natives. The rows are
// in alphabetical order, not from low to high, so position says nothing about rank.
static const As3BuiltinMember k_StageQuality[] = {
    AS3_CONSTANT_STRING("BEST", "best"),
    AS3_CONSTANT_STRING("HIGH", "high"),
    AS3_CONSTANT_STRING("LOW", "low"),
    AS3_CONSTANT_STRING("MEDIUM", "medium"),
};

// Many rows here are setters for names that Stage inherits, such as alpha, mask, x and y. They
// replace only the write half, so reading stage.alpha still goes to DisplayObject's getter while
// assigning to it goes to as3_native_unsupported. A base class that gains a setter which the Stage
// should treat differently needs a row here too. stageHeight and stageWidth bind
// as3_native_type_error as setters, and fullScreenHeight and fullScreenWidth use the shared
// display-size getters.
static const As3BuiltinMember k_Stage[] = {
    AS3_GETTER("quality", as3_Stage_get_quality),
    AS3_SETTER("quality", as3_Stage_set_quality),
    AS3_GETTER("showDefaultContextMenu", as3_native_unsupported),
    AS3_SETTER("showDefaultContextMenu", as3_native_unsupported),
    AS3_SETTER("accessibilityProperties", as3_native_unsupported),
    AS3_SETTER("alpha", as3_native_unsupported),
    AS3_SETTER("blendMode", as3_native_unsupported),
    AS3_SETTER("cacheAsBitmap", as3_native_unsupported),
    AS3_SETTER("contextMenu", as3_native_unsupported),
    AS3_SETTER("filters", as3_native_unsupported),
    AS3_SETTER("focusRect", as3_native_unsupported),
    AS3_SETTER("loaderInfo", as3_native_unsupported),
    AS3_SETTER("mask", as3_native_unsupported),
    AS3_SETTER("mouseEnabled", as3_native_unsupported),
    AS3_SETTER("name", as3_native_unsupported),
    AS3_SETTER("opaqueBackground", as3_native_unsupported),
    AS3_SETTER("rotation", as3_native_unsupported),
    AS3_SETTER("scale9Grid", as3_native_unsupported),
    AS3_SETTER("scaleX", as3_native_unsupported),
    AS3_SETTER("scaleY", as3_native_unsupported),
    AS3_SETTER("scrollRect", as3_native_unsupported),
    AS3_SETTER("tabEnabled", as3_native_unsupported),
    AS3_SETTER("tabIndex", as3_native_unsupported),
    AS3_SETTER("textSnapshot", as3_native_unsupported),
    AS3_SETTER("transform", as3_native_unsupported),
    AS3_SETTER("visible", as3_native_unsupported),
    AS3_SETTER("x", as3_native_unsupported),
    AS3_SETTER("y", as3_native_unsupported),
    AS3_GETTER("align", as3_Stage_get_align),
    AS3_SETTER("align", as3_Stage_set_align),
    AS3_GETTER("displayState", as3_native_return_empty_string),
    AS3_SETTER("displayState", as3_native_no_op),
    AS3_GETTER("focus", as3_Stage_get_focus),
    AS3_SETTER("focus", as3_Stage_set_focus),
    AS3_GETTER("frameRate", as3_Stage_get_frameRate),
    AS3_SETTER("frameRate", as3_Stage_set_frameRate),
    AS3_GETTER("fullScreenHeight", as3_get_display_height),
    AS3_GETTER("fullScreenWidth", as3_get_display_width),
    AS3_GETTER("fullScreenRect", as3_native_unsupported),
    AS3_SETTER("fullScreenRect", as3_native_unsupported),
    AS3_GETTER("scaleMode", as3_Stage_get_scaleMode),
    AS3_SETTER("scaleMode", as3_Stage_set_scaleMode),
    AS3_GETTER("stageFocusRect", as3_Stage_get_stageFocusRect),
    AS3_SETTER("stageFocusRect", as3_Stage_set_stageFocusRect),
    AS3_GETTER("stageHeight", as3_Stage_get_stageHeight),
    AS3_SETTER("stageHeight", as3_native_type_error),
    AS3_GETTER("stageWidth", as3_Stage_get_stageWidth),
    AS3_SETTER("stageWidth", as3_native_type_error),
    AS3_METHOD("invalidate", as3_Stage_invalidate),
    AS3_METHOD("isFocusInaccessible", as3_native_return_false),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"ActionScriptVersion", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ActionScriptVersion)},
    {"SWFVersion", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_SWFVersion)},
    {"BlendMode", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_BlendMode)},
    {"PixelSnapping", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_PixelSnapping)},
    {"DisplayObject", "EventDispatcher", as3_display_object_construct, as3_EventDispatcher_finalize, 56, AS3_BUILTIN_ABSTRACT, AS3_CORE_NONE, AS3_MEMBERS(k_DisplayObject)},
    {"InteractiveObject", "DisplayObject", as3_display_object_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_InteractiveObject)},
    {"DisplayObjectContainer", "InteractiveObject", as3_display_object_construct, as3_EventDispatcher_finalize, 56, AS3_BUILTIN_ABSTRACT, AS3_CORE_NONE, AS3_MEMBERS(k_DisplayObjectContainer)},
    {"Sprite", "DisplayObjectContainer", as3_display_object_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Sprite)},
    {"FrameLabel", "Object", as3_native_unsupported, nullptr, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_FrameLabel)},
    {"Scene", "Object", as3_native_unsupported, nullptr, 64, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Scene)},
    {"MovieClip", "Sprite", as3_MovieClip_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_MovieClip)},
    {"Shape", "DisplayObject", as3_display_object_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Shape)},
    {"MorphShape", "DisplayObject", as3_MorphShape_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"GradientType", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_GradientType)},
    {"InterpolationMethod", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_InterpolationMethod)},
    {"SpreadMethod", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_SpreadMethod)},
    {"LineScaleMode", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_LineScaleMode)},
    {"CapsStyle", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_CapsStyle)},
    {"JointStyle", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_JointStyle)},
    {"Graphics", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Graphics)},
    {"BitmapData", "Object", as3_BitmapData_construct, as3_BitmapData_finalize, 72, 0, AS3_CORE_NONE, AS3_MEMBERS(k_BitmapData)},
    {"Bitmap", "DisplayObject", as3_Bitmap_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Bitmap)},
    {"SimpleButton", "InteractiveObject", as3_SimpleButton_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_SimpleButton)},
    {"LoaderInfo", "EventDispatcher", as3_native_no_op, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_LoaderInfo)},
    {"Loader", "DisplayObjectContainer", as3_native_unsupported, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Loader)},
    {"StageScaleMode", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_StageScaleMode)},
    {"StageAlign", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_StageAlign)},
    {"StageDisplayState", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_StageDisplayState)},
    {"StageQuality", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_StageQuality)},
    {"Stage", "DisplayObjectContainer", as3_Stage_construct, as3_EventDispatcher_finalize, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Stage)},
    {"IBitmapDrawable", nullptr, nullptr, nullptr, 0, AS3_BUILTIN_INTERFACE, AS3_CORE_NONE, AS3_NO_MEMBERS},
};

// The count comes from the array itself, so adding a row to k_classes is enough to register a
// class; at present it comes to 31. A base is given by name, and those from this package stand
// earlier in the table than their subclasses: DisplayObject, then InteractiveObject,
// DisplayObjectContainer, Sprite, MovieClip. Keep that order when inserting rows. In C++ a const
// object at namespace scope is private to its source unit unless an extern declaration came first,
// so the registry header has to declare this name for other units to link to it.
const As3BuiltinPackage as3_builtin_flash_display = {"flash.display", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
