// Natives that the class tables bind but whose bodies are not written yet, one entry each. A pending
// native raises IllegalOperationError as an unsupported member does; a pending finaliser has no native
// data to release and does nothing. Writing a native's body means moving its entry out of this table:
// the binding in the class tables stays as it is.
#include "swf_as3vm_registry.h"

#define AS3_PENDING(name) \
    AS3_NATIVE(name) { return as3_native_unsupported(call); }
#define AS3_PENDING_FINALIZER(name) \
    AS3_FINALIZER(name) {                  \
        (void)vm;                         \
        (void)object;                     \
    }

// shared by members of several classes
AS3_PENDING(as3_Point_clone)
AS3_PENDING(as3_get_graphics)
AS3_PENDING_FINALIZER(as3_filter_finalize)
AS3_PENDING(as3_filter_get_angle)
AS3_PENDING(as3_filter_set_angle)
AS3_PENDING(as3_filter_get_knockout_bevel)
AS3_PENDING(as3_filter_set_knockout_bevel)
AS3_PENDING(as3_filter_get_quality)
AS3_PENDING(as3_filter_set_quality)
AS3_PENDING(as3_filter_get_bevel_type)
AS3_PENDING(as3_filter_set_bevel_type)
AS3_PENDING(as3_filter_get_alpha)
AS3_PENDING(as3_filter_set_alpha)
AS3_PENDING(as3_filter_get_color)
AS3_PENDING(as3_filter_set_color)
AS3_PENDING(as3_filter_get_inner)
AS3_PENDING(as3_filter_set_inner)
AS3_PENDING(as3_filter_get_knockout)
AS3_PENDING(as3_filter_set_knockout)
AS3_PENDING(as3_TextField_get_flag_byte)
AS3_PENDING(as3_TextField_set_flag_byte)

// Array

// Vector

// Date

// flash.geom.Vector3D
AS3_PENDING(as3_Vector3D_construct)
AS3_PENDING(as3_Vector3D_get_length)
AS3_PENDING(as3_Vector3D_get_lengthSquared)
AS3_PENDING(as3_Vector3D_add)
AS3_PENDING(as3_Vector3D_angleBetween)
AS3_PENDING(as3_Vector3D_clone)
AS3_PENDING(as3_Vector3D_crossProduct)
AS3_PENDING(as3_Vector3D_incrementBy)
AS3_PENDING(as3_Vector3D_distance)
AS3_PENDING(as3_Vector3D_dotProduct)
AS3_PENDING(as3_Vector3D_equals)
AS3_PENDING(as3_Vector3D_nearEquals)
AS3_PENDING(as3_Vector3D_negate)
AS3_PENDING(as3_Vector3D_normalize)
AS3_PENDING(as3_Vector3D_project)
AS3_PENDING(as3_Vector3D_scaleBy)
AS3_PENDING(as3_Vector3D_subtract)
AS3_PENDING(as3_Vector3D_toString)
AS3_PENDING(as3_Vector3D_get_X_AXIS)
AS3_PENDING(as3_Vector3D_get_Y_AXIS)
AS3_PENDING(as3_Vector3D_get_Z_AXIS)

// flash.geom.Matrix3D
AS3_PENDING(as3_Matrix3D_construct)
AS3_PENDING(as3_Matrix3D_get_position)
AS3_PENDING(as3_Matrix3D_set_position)
AS3_PENDING(as3_Matrix3D_get_rawData)
AS3_PENDING(as3_Matrix3D_set_rawData)
AS3_PENDING(as3_Matrix3D_append)
AS3_PENDING(as3_Matrix3D_appendRotation)
AS3_PENDING(as3_Matrix3D_appendScale)
AS3_PENDING(as3_Matrix3D_appendTranslation)
AS3_PENDING(as3_Matrix3D_clone)
AS3_PENDING(as3_Matrix3D_decompose)
AS3_PENDING(as3_Matrix3D_identity)
AS3_PENDING(as3_Matrix3D_invert)
AS3_PENDING(as3_Matrix3D_prepend)
AS3_PENDING(as3_Matrix3D_prependTranslation)
AS3_PENDING(as3_Matrix3D_recompose)
AS3_PENDING(as3_Matrix3D_transpose)

// flash.geom.Point
AS3_PENDING(as3_Point_construct)
AS3_PENDING(as3_Point_get_length)
AS3_PENDING(as3_Point_add)
AS3_PENDING(as3_Point_distance)
AS3_PENDING(as3_Point_equals)
AS3_PENDING(as3_Point_interpolate)
AS3_PENDING(as3_Point_normalize)
AS3_PENDING(as3_Point_offset)
AS3_PENDING(as3_Point_polar)
AS3_PENDING(as3_Point_subtract)
AS3_PENDING(as3_Point_toString)

// flash.geom.Rectangle
AS3_PENDING(as3_Rectangle_construct)
AS3_PENDING(as3_Rectangle_get_bottom)
AS3_PENDING(as3_Rectangle_set_bottom)
AS3_PENDING(as3_Rectangle_get_bottomRight)
AS3_PENDING(as3_Rectangle_set_bottomRight)
AS3_PENDING(as3_Rectangle_get_right)
AS3_PENDING(as3_Rectangle_set_right)
AS3_PENDING(as3_Rectangle_get_size)
AS3_PENDING(as3_Rectangle_set_size)
AS3_PENDING(as3_Rectangle_set_topLeft)
AS3_PENDING(as3_Rectangle_clone)
AS3_PENDING(as3_Rectangle_contains)
AS3_PENDING(as3_Rectangle_containsPoint)
AS3_PENDING(as3_Rectangle_containsRect)
AS3_PENDING(as3_Rectangle_equals)
AS3_PENDING(as3_Rectangle_inflate)
AS3_PENDING(as3_Rectangle_inflatePoint)
AS3_PENDING(as3_Rectangle_intersection)
AS3_PENDING(as3_Rectangle_intersects)
AS3_PENDING(as3_Rectangle_isEmpty)
AS3_PENDING(as3_Rectangle_offset)
AS3_PENDING(as3_Rectangle_offsetPoint)
AS3_PENDING(as3_Rectangle_setEmpty)
AS3_PENDING(as3_Rectangle_toString)
AS3_PENDING(as3_Rectangle_union)

// flash.geom.Matrix
AS3_PENDING(as3_Matrix_construct)
AS3_PENDING(as3_Matrix_clone)
AS3_PENDING(as3_Matrix_concat)
AS3_PENDING(as3_Matrix_createBox)
AS3_PENDING(as3_Matrix_createGradientBox)
AS3_PENDING(as3_Matrix_deltaTransformPoint)
AS3_PENDING(as3_Matrix_identity)
AS3_PENDING(as3_Matrix_invert)
AS3_PENDING(as3_Matrix_rotate)
AS3_PENDING(as3_Matrix_scale)
AS3_PENDING(as3_Matrix_toString)
AS3_PENDING(as3_Matrix_transformPoint)
AS3_PENDING(as3_Matrix_translate)

// flash.geom.ColorTransform
AS3_PENDING(as3_ColorTransform_construct)
AS3_PENDING(as3_ColorTransform_get_alphaOffset)
AS3_PENDING(as3_ColorTransform_set_alphaOffset)
AS3_PENDING(as3_ColorTransform_get_blueOffset)
AS3_PENDING(as3_ColorTransform_set_blueOffset)
AS3_PENDING(as3_ColorTransform_get_color)
AS3_PENDING(as3_ColorTransform_set_color)
AS3_PENDING(as3_ColorTransform_get_greenOffset)
AS3_PENDING(as3_ColorTransform_set_greenOffset)
AS3_PENDING(as3_ColorTransform_get_redOffset)
AS3_PENDING(as3_ColorTransform_set_redOffset)
AS3_PENDING(as3_ColorTransform_concat)
AS3_PENDING(as3_ColorTransform_toString)

// flash.geom.PerspectiveProjection
AS3_PENDING(as3_PerspectiveProjection_construct)
AS3_PENDING(as3_PerspectiveProjection_get_fieldOfView)
AS3_PENDING(as3_PerspectiveProjection_set_fieldOfView)
AS3_PENDING(as3_PerspectiveProjection_get_focalLength)
AS3_PENDING(as3_PerspectiveProjection_set_focalLength)
AS3_PENDING(as3_PerspectiveProjection_get_projectionCenter)
AS3_PENDING(as3_PerspectiveProjection_set_projectionCenter)

// flash.geom.Transform
AS3_PENDING(as3_Transform_get_matrix)
AS3_PENDING(as3_Transform_set_matrix)
AS3_PENDING(as3_Transform_get_colorTransform)
AS3_PENDING(as3_Transform_set_colorTransform)
AS3_PENDING(as3_Transform_get_matrix3D)
AS3_PENDING(as3_Transform_set_matrix3D)
AS3_PENDING(as3_Transform_get_perspectiveProjection)
AS3_PENDING(as3_Transform_set_perspectiveProjection)
AS3_PENDING(as3_Transform_get_concatenatedMatrix)
AS3_PENDING(as3_Transform_get_concatenatedColorTransform)
AS3_PENDING(as3_Transform_get_pixelBounds)

// flash.events.EventDispatcher

// flash.events.Event

// flash.events.TextEvent

// flash.events.MouseEvent

// flash.events.TimerEvent

// flash.events.FocusEvent

// flash.events.KeyboardEvent

// flash.display.DisplayObject
AS3_PENDING(as3_DisplayObject_get_filters)
AS3_PENDING(as3_DisplayObject_set_filters)

// flash.display.InteractiveObject

// flash.display.DisplayObjectContainer

// flash.display.Sprite

// flash.display.Scene

// flash.display.MovieClip

// flash.display.MorphShape

// flash.display.Graphics
AS3_PENDING(as3_Graphics_beginBitmapFill)
AS3_PENDING(as3_Graphics_beginFill)
AS3_PENDING(as3_Graphics_beginGradientFill)
AS3_PENDING(as3_Graphics_clear)
AS3_PENDING(as3_Graphics_curveTo)
AS3_PENDING(as3_Graphics_drawCircle)
AS3_PENDING(as3_Graphics_drawEllipse)
AS3_PENDING(as3_Graphics_drawRect)
AS3_PENDING(as3_Graphics_drawRoundRect)
AS3_PENDING(as3_Graphics_endFill)
AS3_PENDING(as3_Graphics_lineGradientStyle)
AS3_PENDING(as3_Graphics_lineStyle)
AS3_PENDING(as3_Graphics_lineTo)
AS3_PENDING(as3_Graphics_moveTo)

// flash.display.BitmapData
AS3_PENDING(as3_BitmapData_construct)
AS3_PENDING_FINALIZER(as3_BitmapData_finalize)
AS3_PENDING(as3_BitmapData_get_height)
AS3_PENDING(as3_BitmapData_get_transparent)
AS3_PENDING(as3_BitmapData_clone)

// flash.display.Bitmap
AS3_PENDING(as3_Bitmap_construct)
AS3_PENDING(as3_Bitmap_get_bitmapData)
AS3_PENDING(as3_Bitmap_set_bitmapData)
AS3_PENDING(as3_Bitmap_get_pixelSnapping)
AS3_PENDING(as3_Bitmap_set_pixelSnapping)
AS3_PENDING(as3_Bitmap_get_smoothing)
AS3_PENDING(as3_Bitmap_set_smoothing)

// flash.display.SimpleButton

// flash.display.LoaderInfo

// flash.display.Stage

// flash.system.System
AS3_PENDING(as3_System_get_totalMemory)
AS3_PENDING(as3_System_gc)

// flash.system.ApplicationDomain
AS3_PENDING(as3_ApplicationDomain_get_currentDomain)

// flash.system.IME

// flash.filters.BitmapFilter
AS3_PENDING(as3_BitmapFilter_clone)

// flash.filters.BevelFilter
AS3_PENDING(as3_BevelFilter_construct)
AS3_PENDING(as3_BevelFilter_get_highlightAlpha)
AS3_PENDING(as3_BevelFilter_set_highlightAlpha)
AS3_PENDING(as3_BevelFilter_get_highlightColor)
AS3_PENDING(as3_BevelFilter_set_highlightColor)
AS3_PENDING(as3_BevelFilter_get_shadowAlpha)
AS3_PENDING(as3_BevelFilter_set_shadowAlpha)
AS3_PENDING(as3_BevelFilter_get_shadowColor)
AS3_PENDING(as3_BevelFilter_set_shadowColor)

// flash.filters.BlurFilter
AS3_PENDING(as3_BlurFilter_construct)

// flash.filters.ColorMatrixFilter
AS3_PENDING(as3_ColorMatrixFilter_construct)
AS3_PENDING(as3_ColorMatrixFilter_get_matrix)
AS3_PENDING(as3_ColorMatrixFilter_set_matrix)

// flash.filters.DropShadowFilter
AS3_PENDING(as3_DropShadowFilter_construct)
AS3_PENDING(as3_DropShadowFilter_get_angle)
AS3_PENDING(as3_DropShadowFilter_set_angle)
AS3_PENDING(as3_DropShadowFilter_get_hideObject)
AS3_PENDING(as3_DropShadowFilter_set_hideObject)

// flash.filters.GlowFilter
AS3_PENDING(as3_GlowFilter_construct)

// flash.filters.GradientBevelFilter
AS3_PENDING(as3_GradientBevelFilter_construct)
AS3_PENDING(as3_GradientBevelFilter_get_alphas)
AS3_PENDING(as3_GradientBevelFilter_set_alphas)
AS3_PENDING(as3_GradientBevelFilter_get_colors)
AS3_PENDING(as3_GradientBevelFilter_set_colors)
AS3_PENDING(as3_GradientBevelFilter_get_ratios)
AS3_PENDING(as3_GradientBevelFilter_set_ratios)

// flash.filters.GradientGlowFilter
AS3_PENDING(as3_GradientGlowFilter_construct)
AS3_PENDING(as3_GradientGlowFilter_get_alphas)
AS3_PENDING(as3_GradientGlowFilter_set_alphas)
AS3_PENDING(as3_GradientGlowFilter_get_angle)
AS3_PENDING(as3_GradientGlowFilter_set_angle)
AS3_PENDING(as3_GradientGlowFilter_get_colors)
AS3_PENDING(as3_GradientGlowFilter_set_colors)
AS3_PENDING(as3_GradientGlowFilter_get_ratios)
AS3_PENDING(as3_GradientGlowFilter_set_ratios)
AS3_PENDING(as3_GradientGlowFilter_get_type)
AS3_PENDING(as3_GradientGlowFilter_set_type)

// flash.utils.ByteArray
AS3_PENDING(as3_ByteArray_construct)
AS3_PENDING_FINALIZER(as3_ByteArray_finalize)
AS3_PENDING(as3_ByteArray_toString)

// flash.utils.Timer

// flash.media.Sound
AS3_PENDING(as3_Sound_construct)
AS3_PENDING(as3_Sound_get_bytesTotal)
AS3_PENDING(as3_Sound_get_length)
AS3_PENDING(as3_Sound_play)

// flash.media.SoundTransform
AS3_PENDING(as3_SoundTransform_construct)
AS3_PENDING(as3_SoundTransform_get_leftToLeft)
AS3_PENDING(as3_SoundTransform_set_leftToLeft)
AS3_PENDING(as3_SoundTransform_get_leftToRight)
AS3_PENDING(as3_SoundTransform_set_leftToRight)
AS3_PENDING(as3_SoundTransform_get_pan)
AS3_PENDING(as3_SoundTransform_set_pan)
AS3_PENDING(as3_SoundTransform_get_rightToLeft)
AS3_PENDING(as3_SoundTransform_set_rightToLeft)
AS3_PENDING(as3_SoundTransform_get_rightToRight)
AS3_PENDING(as3_SoundTransform_set_rightToRight)
AS3_PENDING(as3_SoundTransform_set_volume)

// flash.media.SoundMixer
AS3_PENDING(as3_SoundMixer_get_soundTransform)
AS3_PENDING(as3_SoundMixer_set_soundTransform)
AS3_PENDING(as3_SoundMixer_stopAll)

// flash.media.SoundChannel
AS3_PENDING(as3_SoundChannel_get_position)
AS3_PENDING(as3_SoundChannel_get_soundTransform)
AS3_PENDING(as3_SoundChannel_set_soundTransform)
AS3_PENDING(as3_SoundChannel_stop)

// flash.text.StaticText

// flash.text.TextField
AS3_PENDING(as3_TextField_construct)
AS3_PENDING(as3_TextField_set_wordWrap)
AS3_PENDING(as3_TextField_set_multiline)
AS3_PENDING(as3_TextField_get_width)
AS3_PENDING(as3_TextField_set_width)
AS3_PENDING(as3_TextField_get_height)
AS3_PENDING(as3_TextField_set_height)
AS3_PENDING(as3_TextField_get_selectedText)
AS3_PENDING(as3_TextField_get_antiAliasType)
AS3_PENDING(as3_TextField_set_antiAliasType)
AS3_PENDING(as3_TextField_get_autoSize)
AS3_PENDING(as3_TextField_set_autoSize)
AS3_PENDING(as3_TextField_get_backgroundColor)
AS3_PENDING(as3_TextField_set_backgroundColor)
AS3_PENDING(as3_TextField_get_borderColor)
AS3_PENDING(as3_TextField_set_borderColor)
AS3_PENDING(as3_TextField_get_bottomScrollV)
AS3_PENDING(as3_TextField_get_caretIndex)
AS3_PENDING(as3_TextField_get_defaultTextFormat)
AS3_PENDING(as3_TextField_set_defaultTextFormat)
AS3_PENDING(as3_TextField_get_gridFitType)
AS3_PENDING(as3_TextField_set_gridFitType)
AS3_PENDING(as3_TextField_get_htmlText)
AS3_PENDING(as3_TextField_set_htmlText)
AS3_PENDING(as3_TextField_get_length)
AS3_PENDING(as3_TextField_get_maxChars)
AS3_PENDING(as3_TextField_set_maxChars)
AS3_PENDING(as3_TextField_get_maxScrollH)
AS3_PENDING(as3_TextField_get_maxScrollV)
AS3_PENDING(as3_TextField_get_numLines)
AS3_PENDING(as3_TextField_get_restrict)
AS3_PENDING(as3_TextField_set_restrict)
AS3_PENDING(as3_TextField_get_scrollH)
AS3_PENDING(as3_TextField_set_scrollH)
AS3_PENDING(as3_TextField_get_scrollV)
AS3_PENDING(as3_TextField_set_scrollV)
AS3_PENDING(as3_TextField_get_selectionBeginIndex)
AS3_PENDING(as3_TextField_get_selectionEndIndex)
AS3_PENDING(as3_TextField_get_sharpness_thickness)
AS3_PENDING(as3_TextField_set_sharpness_thickness)
AS3_PENDING(as3_TextField_get_text)
AS3_PENDING(as3_TextField_set_text)
AS3_PENDING(as3_TextField_get_textColor)
AS3_PENDING(as3_TextField_set_textColor)
AS3_PENDING(as3_TextField_get_textHeight)
AS3_PENDING(as3_TextField_get_textWidth)
AS3_PENDING(as3_TextField_get_type)
AS3_PENDING(as3_TextField_set_type)
AS3_PENDING(as3_TextField_appendText)
AS3_PENDING(as3_TextField_getCharBoundaries)
AS3_PENDING(as3_TextField_getCharIndexAtPoint)
AS3_PENDING(as3_TextField_getFirstCharInParagraph)
AS3_PENDING(as3_TextField_getLineIndexAtPoint)
AS3_PENDING(as3_TextField_getLineIndexOfChar)
AS3_PENDING(as3_TextField_getLineLength)
AS3_PENDING(as3_TextField_getLineMetrics)
AS3_PENDING(as3_TextField_getLineOffset)
AS3_PENDING(as3_TextField_getLineText)
AS3_PENDING(as3_TextField_getParagraphLength)
AS3_PENDING(as3_TextField_getTextFormat)
AS3_PENDING(as3_TextField_replaceSelectedText)
AS3_PENDING(as3_TextField_replaceText)
AS3_PENDING(as3_TextField_setSelection)
AS3_PENDING(as3_TextField_setTextFormat)

// flash.text.TextFormat
AS3_PENDING(as3_TextFormat_construct)
AS3_PENDING(as3_TextFormat_get_align)
AS3_PENDING(as3_TextFormat_set_align)
AS3_PENDING(as3_TextFormat_get_blockIndent)
AS3_PENDING(as3_TextFormat_set_blockIndent)
AS3_PENDING(as3_TextFormat_get_bold)
AS3_PENDING(as3_TextFormat_set_bold)
AS3_PENDING(as3_TextFormat_get_bullet)
AS3_PENDING(as3_TextFormat_set_bullet)
AS3_PENDING(as3_TextFormat_get_color)
AS3_PENDING(as3_TextFormat_set_color)
AS3_PENDING(as3_TextFormat_get_font)
AS3_PENDING(as3_TextFormat_set_font)
AS3_PENDING(as3_TextFormat_get_indent)
AS3_PENDING(as3_TextFormat_set_indent)
AS3_PENDING(as3_TextFormat_get_italic)
AS3_PENDING(as3_TextFormat_set_italic)
AS3_PENDING(as3_TextFormat_get_kerning)
AS3_PENDING(as3_TextFormat_set_kerning)
AS3_PENDING(as3_TextFormat_get_leading)
AS3_PENDING(as3_TextFormat_set_leading)
AS3_PENDING(as3_TextFormat_get_leftMargin)
AS3_PENDING(as3_TextFormat_set_leftMargin)
AS3_PENDING(as3_TextFormat_get_letterSpacing)
AS3_PENDING(as3_TextFormat_set_letterSpacing)
AS3_PENDING(as3_TextFormat_get_rightMargin)
AS3_PENDING(as3_TextFormat_set_rightMargin)
AS3_PENDING(as3_TextFormat_get_size)
AS3_PENDING(as3_TextFormat_set_size)
AS3_PENDING(as3_TextFormat_set_tabStops)
AS3_PENDING(as3_TextFormat_get_underline)
AS3_PENDING(as3_TextFormat_set_underline)

// flash.text.Font
AS3_PENDING(as3_Font_construct)
AS3_PENDING(as3_Font_get_fontName)
AS3_PENDING(as3_Font_get_fontStyle)
AS3_PENDING(as3_Font_get_fontType)
AS3_PENDING(as3_Font_enumerateFonts)
AS3_PENDING(as3_Font_hasGlyphs)

// flash.system.Security
AS3_PENDING(as3_Security_get_sandboxType)

// flash.external.ExternalInterface

// flash.system.Capabilities
AS3_PENDING(as3_Capabilities_get_language)
AS3_PENDING(as3_Capabilities_get_manufacturer)
AS3_PENDING(as3_Capabilities_get_os)
AS3_PENDING(as3_Capabilities_get_playerType)
AS3_PENDING(as3_Capabilities_get_version)

// LumoFunctions
AS3_PENDING(as3_LumoFunctions_translate)
AS3_PENDING(as3_LumoFunctions_setTextureForBitmap)
