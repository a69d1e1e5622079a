package haxe;

import haxe.CallStack.StackItem;

// Native stack traces for haxe.CallStack and haxe.Exception. Errors on this player carry no stack trace
// (getStackTrace answers null), so every trace is empty. Haxe's own version parses the traces with a
// regular expression, which the player does not have.
@:noCompletion
@:allow(haxe.Exception)
class NativeStackTrace {
	static public inline function saveStack(e:Any):Void {}

	static public function callStack():String {
		return "";
	}

	static public function exceptionStack():String {
		return "";
	}

	static function normalize(stack:String, skip:Int = 0):String {
		return "";
	}

	static public function toHaxe(native:String, skip:Int = 0):Array<StackItem> {
		return [];
	}
}
