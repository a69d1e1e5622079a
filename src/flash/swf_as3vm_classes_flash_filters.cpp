// Built-in classes of flash.filters: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_BitmapFilter_clone);
AS3_NATIVE(as3_BevelFilter_construct);
// Shared by BevelFilter and GradientBevelFilter. DropShadowFilter and GradientGlowFilter bind
// separate angle accessors, so this pair is not a general one for every filter with an angle.
AS3_NATIVE(as3_filter_get_angle);
AS3_NATIVE(as3_filter_set_angle);
// The numbered float accessors have no fixed meaning; the member table gives them one. Field 4 is
// "blurX" for the two bevel filters but "strength" for GlowFilter and GradientGlowFilter.
AS3_NATIVE(as3_get_f32_field4);
AS3_NATIVE(as3_set_f32_field4);
// Field 5 is "blurY" in the bevel filters and "distance" in DropShadowFilter. The events package
// binds the same getter as MouseEvent.localX, so its behaviour cannot be adapted to filters alone.
AS3_NATIVE(as3_get_f32_field5);
AS3_NATIVE(as3_set_f32_field5);
AS3_NATIVE(as3_get_f32_field7);
AS3_NATIVE(as3_set_f32_field7);
AS3_NATIVE(as3_BevelFilter_get_highlightAlpha);
AS3_NATIVE(as3_BevelFilter_set_highlightAlpha);
AS3_NATIVE(as3_BevelFilter_get_highlightColor);
AS3_NATIVE(as3_BevelFilter_set_highlightColor);
// Knockout comes in two variants. This one serves the two bevel filters; as3_filter_get_knockout
// and its setter serve the drop shadow, glow and gradient glow filters. Getter and setter must
// come from the same variant.
AS3_NATIVE(as3_filter_get_knockout_bevel);
AS3_NATIVE(as3_filter_set_knockout_bevel);
// Used by the six filters that have a "quality" property, from BlurFilter to GradientGlowFilter,
// so it has to suit all of their layouts.
AS3_NATIVE(as3_filter_get_quality);
AS3_NATIVE(as3_filter_set_quality);
AS3_NATIVE(as3_BevelFilter_get_shadowAlpha);
AS3_NATIVE(as3_BevelFilter_set_shadowAlpha);
AS3_NATIVE(as3_BevelFilter_get_shadowColor);
AS3_NATIVE(as3_BevelFilter_set_shadowColor);
AS3_NATIVE(as3_get_f32_field8);
AS3_NATIVE(as3_set_f32_field8);
// Serves "type" for BevelFilter and GradientBevelFilter; GradientGlowFilter has its own pair for
// the property of that name.
AS3_NATIVE(as3_filter_get_bevel_type);
AS3_NATIVE(as3_filter_set_bevel_type);
AS3_NATIVE(as3_BlurFilter_construct);
AS3_NATIVE(as3_get_f32_field1);
AS3_NATIVE(as3_set_f32_field1);
// Field 2 is "blurY" for BlurFilter but "blurX" for the drop shadow, glow and gradient glow
// filters, whose fields start one place later. Copying a blur row from one table to another would
// silently swap the axes.
AS3_NATIVE(as3_get_f32_field2);
AS3_NATIVE(as3_set_f32_field2);
AS3_NATIVE(as3_ColorMatrixFilter_construct);
AS3_NATIVE(as3_ColorMatrixFilter_get_matrix);
AS3_NATIVE(as3_ColorMatrixFilter_set_matrix);
AS3_NATIVE(as3_DropShadowFilter_construct);
// The alpha, color and inner pairs are shared by DropShadowFilter and GlowFilter. The gradient
// filters have arrays of alphas and colors instead, with accessors per class.
AS3_NATIVE(as3_filter_get_alpha);
AS3_NATIVE(as3_filter_set_alpha);
AS3_NATIVE(as3_DropShadowFilter_get_angle);
AS3_NATIVE(as3_DropShadowFilter_set_angle);
AS3_NATIVE(as3_get_f32_field3);
AS3_NATIVE(as3_set_f32_field3);
AS3_NATIVE(as3_filter_get_color);
AS3_NATIVE(as3_filter_set_color);
AS3_NATIVE(as3_DropShadowFilter_get_hideObject);
AS3_NATIVE(as3_DropShadowFilter_set_hideObject);
AS3_NATIVE(as3_filter_get_inner);
AS3_NATIVE(as3_filter_set_inner);
AS3_NATIVE(as3_filter_get_knockout);
AS3_NATIVE(as3_filter_set_knockout);
// Field 6 is "strength" in DropShadowFilter and "distance" in GradientGlowFilter.
AS3_NATIVE(as3_get_f32_field6);
AS3_NATIVE(as3_set_f32_field6);
AS3_NATIVE(as3_GlowFilter_construct);
AS3_NATIVE(as3_GradientBevelFilter_construct);
AS3_NATIVE(as3_GradientBevelFilter_get_alphas);
AS3_NATIVE(as3_GradientBevelFilter_set_alphas);
AS3_NATIVE(as3_GradientBevelFilter_get_colors);
AS3_NATIVE(as3_GradientBevelFilter_set_colors);
AS3_NATIVE(as3_GradientBevelFilter_get_ratios);
AS3_NATIVE(as3_GradientBevelFilter_set_ratios);
AS3_NATIVE(as3_GradientGlowFilter_construct);
AS3_NATIVE(as3_GradientGlowFilter_get_alphas);
AS3_NATIVE(as3_GradientGlowFilter_set_alphas);
AS3_NATIVE(as3_GradientGlowFilter_get_angle);
AS3_NATIVE(as3_GradientGlowFilter_set_angle);
AS3_NATIVE(as3_GradientGlowFilter_get_colors);
AS3_NATIVE(as3_GradientGlowFilter_set_colors);
AS3_NATIVE(as3_GradientGlowFilter_get_ratios);
AS3_NATIVE(as3_GradientGlowFilter_set_ratios);
AS3_NATIVE(as3_GradientGlowFilter_get_type);
AS3_NATIVE(as3_GradientGlowFilter_set_type);
// BitmapFilter and each class derived from it name this finalizer in their own row. A new filter
// class should do the same, as the rows repeat it rather than leave it to the base.
AS3_FINALIZER(as3_filter_finalize);

// These are the strings a script passes for the "type" property of the bevel and gradient glow
// filters. They are lower case, unlike the constant names.
static const As3BuiltinMember k_BitmapFilterType[] = {
    AS3_CONSTANT_STRING("FULL", "full"),
    AS3_CONSTANT_STRING("INNER", "inner"),
    AS3_CONSTANT_STRING("OUTER", "outer"),
};

// Sorted by name, so the values read 3, 1, 2 down the table; by rising quality they are LOW 1,
// MEDIUM 2, HIGH 3. They are signed constants, unlike the unsigned ones of KeyLocation.
static const As3BuiltinMember k_BitmapFilterQuality[] = {
    AS3_CONSTANT_INT("HIGH", 3),
    AS3_CONSTANT_INT("LOW", 1),
    AS3_CONSTANT_INT("MEDIUM", 2),
};

// The one clone row of the package. No derived filter table has its own, so cloning a BlurFilter
// or a GlowFilter, for example, reaches this native, which has to handle the actual class of the
// receiver. A filter with new state needs to be covered there. BitmapFilter itself cannot serve as
// a concrete filter, since its constructor is bound to as3_native_unsupported.
static const As3BuiltinMember k_BitmapFilter[] = {
    AS3_METHOD("clone", as3_BitmapFilter_clone),
};

// Numeric fields run blurX 4, blurY 5, distance 7 and strength 8. GradientBevelFilter uses the
// same four numbers and the same angle, knockout, quality and type natives, so the two classes
// must keep a common layout for those properties. The highlight and shadow accessors belong to
// this class alone.
static const As3BuiltinMember k_BevelFilter[] = {
    AS3_GETTER("angle", as3_filter_get_angle),
    AS3_SETTER("angle", as3_filter_set_angle),
    AS3_GETTER("blurX", as3_get_f32_field4),
    AS3_SETTER("blurX", as3_set_f32_field4),
    AS3_GETTER("blurY", as3_get_f32_field5),
    AS3_SETTER("blurY", as3_set_f32_field5),
    AS3_GETTER("distance", as3_get_f32_field7),
    AS3_SETTER("distance", as3_set_f32_field7),
    AS3_GETTER("highlightAlpha", as3_BevelFilter_get_highlightAlpha),
    AS3_SETTER("highlightAlpha", as3_BevelFilter_set_highlightAlpha),
    AS3_GETTER("highlightColor", as3_BevelFilter_get_highlightColor),
    AS3_SETTER("highlightColor", as3_BevelFilter_set_highlightColor),
    AS3_GETTER("knockout", as3_filter_get_knockout_bevel),
    AS3_SETTER("knockout", as3_filter_set_knockout_bevel),
    AS3_GETTER("quality", as3_filter_get_quality),
    AS3_SETTER("quality", as3_filter_set_quality),
    AS3_GETTER("shadowAlpha", as3_BevelFilter_get_shadowAlpha),
    AS3_SETTER("shadowAlpha", as3_BevelFilter_set_shadowAlpha),
    AS3_GETTER("shadowColor", as3_BevelFilter_get_shadowColor),
    AS3_SETTER("shadowColor", as3_BevelFilter_set_shadowColor),
    AS3_GETTER("strength", as3_get_f32_field8),
    AS3_SETTER("strength", as3_set_f32_field8),
    AS3_GETTER("type", as3_filter_get_bevel_type),
    AS3_SETTER("type", as3_filter_set_bevel_type),
};

// The smallest set of blur fields: blurX is field 1 and blurY is field 2, lower than in the other
// blurring filters, so these rows cannot be reused there unchanged.
static const As3BuiltinMember k_BlurFilter[] = {
    AS3_GETTER("blurX", as3_get_f32_field1),
    AS3_SETTER("blurX", as3_set_f32_field1),
    AS3_GETTER("blurY", as3_get_f32_field2),
    AS3_SETTER("blurY", as3_set_f32_field2),
    AS3_GETTER("quality", as3_filter_get_quality),
    AS3_SETTER("quality", as3_filter_set_quality),
};

// The single property goes through accessors of its own rather than a numbered field, because a
// matrix is an array and not one float.
static const As3BuiltinMember k_ColorMatrixFilter[] = {
    AS3_GETTER("matrix", as3_ColorMatrixFilter_get_matrix),
    AS3_SETTER("matrix", as3_ColorMatrixFilter_set_matrix),
};

// The names are registered but each accessor, like the constructor, leads to
// as3_native_unsupported. The class is thus known to scripts as a BitmapFilter subclass even
// though its properties have no working native behind them.
static const As3BuiltinMember k_ConvolutionFilter[] = {
    AS3_GETTER("alpha", as3_native_unsupported),
    AS3_SETTER("alpha", as3_native_unsupported),
    AS3_GETTER("bias", as3_native_unsupported),
    AS3_SETTER("bias", as3_native_unsupported),
    AS3_GETTER("clamp", as3_native_unsupported),
    AS3_SETTER("clamp", as3_native_unsupported),
    AS3_GETTER("color", as3_native_unsupported),
    AS3_SETTER("color", as3_native_unsupported),
    AS3_GETTER("divisor", as3_native_unsupported),
    AS3_SETTER("divisor", as3_native_unsupported),
    AS3_GETTER("matrix", as3_native_unsupported),
    AS3_SETTER("matrix", as3_native_unsupported),
    AS3_GETTER("matrixX", as3_native_unsupported),
    AS3_SETTER("matrixX", as3_native_unsupported),
    AS3_GETTER("matrixY", as3_native_unsupported),
    AS3_SETTER("matrixY", as3_native_unsupported),
    AS3_GETTER("preserveAlpha", as3_native_unsupported),
    AS3_SETTER("preserveAlpha", as3_native_unsupported),
};

// Treated like ConvolutionFilter: the property names exist, and both the accessors and the
// constructor are bound to the unsupported native. To bring a property into use, replace its
// getter and setter rows together, along with the constructor in k_classes.
static const As3BuiltinMember k_DisplacementMapFilter[] = {
    AS3_GETTER("alpha", as3_native_unsupported),
    AS3_SETTER("alpha", as3_native_unsupported),
    AS3_GETTER("color", as3_native_unsupported),
    AS3_SETTER("color", as3_native_unsupported),
    AS3_GETTER("componentX", as3_native_unsupported),
    AS3_SETTER("componentX", as3_native_unsupported),
    AS3_GETTER("componentY", as3_native_unsupported),
    AS3_SETTER("componentY", as3_native_unsupported),
    AS3_GETTER("mapBitmap", as3_native_unsupported),
    AS3_SETTER("mapBitmap", as3_native_unsupported),
    AS3_GETTER("mapPoint", as3_native_unsupported),
    AS3_SETTER("mapPoint", as3_native_unsupported),
    AS3_GETTER("mode", as3_native_unsupported),
    AS3_SETTER("mode", as3_native_unsupported),
    AS3_GETTER("scaleX", as3_native_unsupported),
    AS3_SETTER("scaleX", as3_native_unsupported),
    AS3_GETTER("scaleY", as3_native_unsupported),
    AS3_SETTER("scaleY", as3_native_unsupported),
};

// Numeric fields run blurX 2, blurY 3, distance 5 and strength 6. Only blurX and blurY share their
// numbers with GlowFilter, whose strength is field 4. The angle pair is specific to this class,
// and hideObject is found in no other filter.
static const As3BuiltinMember k_DropShadowFilter[] = {
    AS3_GETTER("alpha", as3_filter_get_alpha),
    AS3_SETTER("alpha", as3_filter_set_alpha),
    AS3_GETTER("angle", as3_DropShadowFilter_get_angle),
    AS3_SETTER("angle", as3_DropShadowFilter_set_angle),
    AS3_GETTER("blurX", as3_get_f32_field2),
    AS3_SETTER("blurX", as3_set_f32_field2),
    AS3_GETTER("blurY", as3_get_f32_field3),
    AS3_SETTER("blurY", as3_set_f32_field3),
    AS3_GETTER("color", as3_filter_get_color),
    AS3_SETTER("color", as3_filter_set_color),
    AS3_GETTER("distance", as3_get_f32_field5),
    AS3_SETTER("distance", as3_set_f32_field5),
    AS3_GETTER("hideObject", as3_DropShadowFilter_get_hideObject),
    AS3_SETTER("hideObject", as3_DropShadowFilter_set_hideObject),
    AS3_GETTER("inner", as3_filter_get_inner),
    AS3_SETTER("inner", as3_filter_set_inner),
    AS3_GETTER("knockout", as3_filter_get_knockout),
    AS3_SETTER("knockout", as3_filter_set_knockout),
    AS3_GETTER("quality", as3_filter_get_quality),
    AS3_SETTER("quality", as3_filter_set_quality),
    AS3_GETTER("strength", as3_get_f32_field6),
    AS3_SETTER("strength", as3_set_f32_field6),
};

// Close to k_DropShadowFilter without angle, distance and hideObject. The other rows match it
// except strength, which is field 4 here and field 6 there; that difference is easy to lose when
// rows are copied between them.
static const As3BuiltinMember k_GlowFilter[] = {
    AS3_GETTER("alpha", as3_filter_get_alpha),
    AS3_SETTER("alpha", as3_filter_set_alpha),
    AS3_GETTER("blurX", as3_get_f32_field2),
    AS3_SETTER("blurX", as3_set_f32_field2),
    AS3_GETTER("blurY", as3_get_f32_field3),
    AS3_SETTER("blurY", as3_set_f32_field3),
    AS3_GETTER("color", as3_filter_get_color),
    AS3_SETTER("color", as3_filter_set_color),
    AS3_GETTER("inner", as3_filter_get_inner),
    AS3_SETTER("inner", as3_filter_set_inner),
    AS3_GETTER("knockout", as3_filter_get_knockout),
    AS3_SETTER("knockout", as3_filter_set_knockout),
    AS3_GETTER("quality", as3_filter_get_quality),
    AS3_SETTER("quality", as3_filter_set_quality),
    AS3_GETTER("strength", as3_get_f32_field4),
    AS3_SETTER("strength", as3_set_f32_field4),
};

// The counterpart of k_BevelFilter, with alphas, colors and ratios in place of the separate
// highlight and shadow properties. Those three go through accessors of this class, not the ones of
// GradientGlowFilter, although the property names are the same.
static const As3BuiltinMember k_GradientBevelFilter[] = {
    AS3_GETTER("alphas", as3_GradientBevelFilter_get_alphas),
    AS3_SETTER("alphas", as3_GradientBevelFilter_set_alphas),
    AS3_GETTER("angle", as3_filter_get_angle),
    AS3_SETTER("angle", as3_filter_set_angle),
    AS3_GETTER("blurX", as3_get_f32_field4),
    AS3_SETTER("blurX", as3_set_f32_field4),
    AS3_GETTER("blurY", as3_get_f32_field5),
    AS3_SETTER("blurY", as3_set_f32_field5),
    AS3_GETTER("colors", as3_GradientBevelFilter_get_colors),
    AS3_SETTER("colors", as3_GradientBevelFilter_set_colors),
    AS3_GETTER("distance", as3_get_f32_field7),
    AS3_SETTER("distance", as3_set_f32_field7),
    AS3_GETTER("knockout", as3_filter_get_knockout_bevel),
    AS3_SETTER("knockout", as3_filter_set_knockout_bevel),
    AS3_GETTER("quality", as3_filter_get_quality),
    AS3_SETTER("quality", as3_filter_set_quality),
    AS3_GETTER("ratios", as3_GradientBevelFilter_get_ratios),
    AS3_SETTER("ratios", as3_GradientBevelFilter_set_ratios),
    AS3_GETTER("strength", as3_get_f32_field8),
    AS3_SETTER("strength", as3_set_f32_field8),
    AS3_GETTER("type", as3_filter_get_bevel_type),
    AS3_SETTER("type", as3_filter_set_bevel_type),
};

// Follows the glow numbering, not that of the gradient bevel: blurX 2, blurY 3, strength 4, and
// then distance 6. In GradientBevelFilter the same properties are 4, 5, 8 and 7. Angle and type
// also have their own natives here, so little can be carried over between the two gradient tables
// beyond the quality rows.
static const As3BuiltinMember k_GradientGlowFilter[] = {
    AS3_GETTER("alphas", as3_GradientGlowFilter_get_alphas),
    AS3_SETTER("alphas", as3_GradientGlowFilter_set_alphas),
    AS3_GETTER("angle", as3_GradientGlowFilter_get_angle),
    AS3_SETTER("angle", as3_GradientGlowFilter_set_angle),
    AS3_GETTER("blurX", as3_get_f32_field2),
    AS3_SETTER("blurX", as3_set_f32_field2),
    AS3_GETTER("blurY", as3_get_f32_field3),
    AS3_SETTER("blurY", as3_set_f32_field3),
    AS3_GETTER("colors", as3_GradientGlowFilter_get_colors),
    AS3_SETTER("colors", as3_GradientGlowFilter_set_colors),
    AS3_GETTER("distance", as3_get_f32_field6),
    AS3_SETTER("distance", as3_set_f32_field6),
    AS3_GETTER("knockout", as3_filter_get_knockout),
    AS3_SETTER("knockout", as3_filter_set_knockout),
    AS3_GETTER("quality", as3_filter_get_quality),
    AS3_SETTER("quality", as3_filter_set_quality),
    AS3_GETTER("ratios", as3_GradientGlowFilter_get_ratios),
    AS3_SETTER("ratios", as3_GradientGlowFilter_set_ratios),
    AS3_GETTER("strength", as3_get_f32_field4),
    AS3_SETTER("strength", as3_set_f32_field4),
    AS3_GETTER("type", as3_GradientGlowFilter_get_type),
    AS3_SETTER("type", as3_GradientGlowFilter_set_type),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"BitmapFilterType", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_BitmapFilterType)},
    {"BitmapFilterQuality", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_BitmapFilterQuality)},
    {"BitmapFilter", "Object", as3_native_unsupported, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_BitmapFilter)},
    {"BevelFilter", "BitmapFilter", as3_BevelFilter_construct, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_BevelFilter)},
    {"BlurFilter", "BitmapFilter", as3_BlurFilter_construct, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_BlurFilter)},
    {"ColorMatrixFilter", "BitmapFilter", as3_ColorMatrixFilter_construct, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ColorMatrixFilter)},
    {"ConvolutionFilter", "BitmapFilter", as3_native_unsupported, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ConvolutionFilter)},
    {"DisplacementMapFilter", "BitmapFilter", as3_native_unsupported, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_DisplacementMapFilter)},
    {"DropShadowFilter", "BitmapFilter", as3_DropShadowFilter_construct, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_DropShadowFilter)},
    {"GlowFilter", "BitmapFilter", as3_GlowFilter_construct, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_GlowFilter)},
    {"GradientBevelFilter", "BitmapFilter", as3_GradientBevelFilter_construct, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_GradientBevelFilter)},
    {"GradientGlowFilter", "BitmapFilter", as3_GradientGlowFilter_construct, as3_filter_finalize, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_GradientGlowFilter)},
};

// The count covers the 12 rows of k_classes and follows the array when it changes. BitmapFilter
// stands above the nine filters that name it as their base, and new filters belong below it. The
// static k_classes is local to its source file, so the other packages can use the same name.
const As3BuiltinPackage as3_builtin_flash_filters = {"flash.filters", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
