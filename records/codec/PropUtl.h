// Property stream codec: published properties to and from the binary field
// encoding and the text value forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Classes.h"
#include "records/codec/TypInfo.h"

namespace nv {

// A property list entry whose stored type is none of TFieldType's values.
NV_EXCEPTION_CLASS(EUnsupportedTypeKind, Exception)

// Bytes of a property in the binary field block (a long text's characters
// not counted).
int32_t GetTypeSize(const TNVPropInfo& p);
// A floating value narrowed to the stored type; values out of its range
// become infinities instead of undefined conversions.
float NarrowToSingle(long double v);
double NarrowToDouble(long double v);
int32_t ClassWritePropsToStream(TPropObject& obj, int start, TStream& stream);
int32_t ClassReadPropsFromStream(TPropObject& obj, int start, int32_t budget, TStream& stream);
// Bytes the properties from start on take in the binary encoding.
int64_t ClassPropsStreamSize(const TPropObject& obj, int start);

bool GetPropText(const TPropObject& obj, int index, std::string& text);
bool GetPropNameText(const TPropObject& obj, int index, std::string& name, std::string& text,
                     size_t maxNameLen = 255);
int32_t SetPropText(TPropObject& obj, int index, std::string_view text);
int32_t SetPropTextByName(TPropObject& obj, std::string_view name, std::string_view text);
int IndexOfProp(const TPropObject& obj, const std::string& name);
bool FindPropInfo(const TPropObject& obj, const std::string& name, const TNVPropInfo*& entry);
int32_t LongTextLength(const TPropObject& obj);

std::string GetEnumProp(const TPropObject& obj, const TNVPropInfo& p);
void SetEnumProp(TPropObject& obj, const TNVPropInfo& p, std::string_view ident);

}  // namespace nv
