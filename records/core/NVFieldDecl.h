// The one declaration of a record class's fields.
//
// A record unit lists its fields once, in buffer order, as an X-macro:
//
//   #define TNVMFObj_FIELDS(F) (continued with backslashes)
//     F(FilterName,    ShortStr, 20,          .Flags = 0x1001)
//     F(FilterType,    Enum,     TFilterType, .Flags = 0x1001, .StripPrefix = "ft")
//
// Each row is: property name, stored type, type argument (the n of String[n],
// the enumeration type, or 0) and the field descriptor's attributes as
// designated initializers of TNVFldDesc. From that list NV_RECORD_FIELDS makes
// the property indexes, the typed getters and setters and the field table;
// NV_FIELD_DESCS makes the static field descriptors. Buffer offsets follow
// from the widths, so the layout cannot drift from the property order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "records/codec/TypInfo.h"
#include "records/core/NVHeader.h"
#include "records/desc/NVRecDesc.h"

namespace nv {

struct TNVFieldDecl {
  const char* Name;
  TFieldType Type;
  int MaxLen;                      // ShortStr
  const TEnumTypeInfo* EnumType;   // Enum, Boolean
};

constexpr int FieldWidth(const TNVFieldDecl& d) { return FieldWidth(d.Type, d.MaxLen); }

template <size_t N>
constexpr int FieldBytes(const TNVFieldDecl (&decls)[N]) {
  int total = 0;
  for (size_t i = 0; i < N; ++i) total += FieldWidth(decls[i]);
  return total;
}

extern const TEnumTypeInfo BooleanTypeInfo;

// Declares an enumeration type and its identifiers once:
//   NV_ENUM(TFlowRateUnit, fuML_MIN, fuUL_MIN)
// gives enum class TFlowRateUnit : uint8_t and TFlowRateUnit_TypeInfo.
#define NV_ENUM(TypeName, ...)                                                   \
  enum class TypeName : uint8_t { __VA_ARGS__ };                                 \
  inline constexpr const char* TypeName##_Names[] = {NV_ENUM_NAMES_(__VA_ARGS__)}; \
  inline constexpr ::nv::TEnumTypeInfo TypeName##_TypeInfo = {                    \
      #TypeName, TypeName##_Names, static_cast<int>(sizeof(TypeName##_Names) / sizeof(const char*))};

// Stringise every argument (up to 16).
#define NV_STR_(x) #x
#define NV_ENUM_NAMES_(...) NV_ENUM_N_(__VA_ARGS__, NV_E16_, NV_E15_, NV_E14_, NV_E13_, NV_E12_, \
  NV_E11_, NV_E10_, NV_E9_, NV_E8_, NV_E7_, NV_E6_, NV_E5_, NV_E4_, NV_E3_, NV_E2_, NV_E1_)(__VA_ARGS__)
#define NV_ENUM_N_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, M, ...) M
#define NV_E1_(a) NV_STR_(a)
#define NV_E2_(a, ...) NV_STR_(a), NV_E1_(__VA_ARGS__)
#define NV_E3_(a, ...) NV_STR_(a), NV_E2_(__VA_ARGS__)
#define NV_E4_(a, ...) NV_STR_(a), NV_E3_(__VA_ARGS__)
#define NV_E5_(a, ...) NV_STR_(a), NV_E4_(__VA_ARGS__)
#define NV_E6_(a, ...) NV_STR_(a), NV_E5_(__VA_ARGS__)
#define NV_E7_(a, ...) NV_STR_(a), NV_E6_(__VA_ARGS__)
#define NV_E8_(a, ...) NV_STR_(a), NV_E7_(__VA_ARGS__)
#define NV_E9_(a, ...) NV_STR_(a), NV_E8_(__VA_ARGS__)
#define NV_E10_(a, ...) NV_STR_(a), NV_E9_(__VA_ARGS__)
#define NV_E11_(a, ...) NV_STR_(a), NV_E10_(__VA_ARGS__)
#define NV_E12_(a, ...) NV_STR_(a), NV_E11_(__VA_ARGS__)
#define NV_E13_(a, ...) NV_STR_(a), NV_E12_(__VA_ARGS__)
#define NV_E14_(a, ...) NV_STR_(a), NV_E13_(__VA_ARGS__)
#define NV_E15_(a, ...) NV_STR_(a), NV_E14_(__VA_ARGS__)
#define NV_E16_(a, ...) NV_STR_(a), NV_E15_(__VA_ARGS__)

// ---- row expansions ---------------------------------------------------------

#define NV_DECL_ShortStr(N, A) {#N, ::nv::TFieldType::ShortStr, A, nullptr},
#define NV_DECL_LongStr(N, A) {#N, ::nv::TFieldType::LongStr, 0, nullptr},
#define NV_DECL_Integer(N, A) {#N, ::nv::TFieldType::Integer, 0, nullptr},
#define NV_DECL_Single(N, A) {#N, ::nv::TFieldType::Single, 0, nullptr},
#define NV_DECL_Double(N, A) {#N, ::nv::TFieldType::Double, 0, nullptr},
#define NV_DECL_DateTime(N, A) {#N, ::nv::TFieldType::DateTime, 0, nullptr},
#define NV_DECL_Boolean(N, A) {#N, ::nv::TFieldType::Boolean, 0, &::nv::BooleanTypeInfo},
#define NV_DECL_Enum(N, A) {#N, ::nv::TFieldType::Enum, 0, &A##_TypeInfo},
#define NV_DECL_Event(N, A) {#N, ::nv::TFieldType::Event, 0, nullptr},
#define NV_DECL_OwnFlags(N, A) {"Flags", ::nv::TFieldType::OwnFlags, 0, nullptr},
#define NV_FIELD_DECL_(N, T, A, ...) NV_DECL_##T(N, A)

// Property indexes: fiName = 6, 7, ... (the own Flags takes no index).
#define NV_IDX_ShortStr(N) fi##N,
#define NV_IDX_LongStr(N) fi##N,
#define NV_IDX_Integer(N) fi##N,
#define NV_IDX_Single(N) fi##N,
#define NV_IDX_Double(N) fi##N,
#define NV_IDX_DateTime(N) fi##N,
#define NV_IDX_Boolean(N) fi##N,
#define NV_IDX_Enum(N) fi##N,
#define NV_IDX_Event(N) fi##N,
#define NV_IDX_OwnFlags(N)
#define NV_FIELD_IDX_(N, T, A, ...) NV_IDX_##T(N)

#define NV_ACC_ShortStr(N, A)                                        \
  std::string Get##N() const { return GetStrField(fi##N); }          \
  void Set##N(const std::string& v) { SetStrField(fi##N, v); }
#define NV_ACC_LongStr(N, A) NV_ACC_ShortStr(N, A)
#define NV_ACC_Integer(N, A)                                                        \
  int32_t Get##N() const { return static_cast<int32_t>(GetOrdField(fi##N)); }      \
  void Set##N(int32_t v) { SetOrdField(fi##N, v); }
#define NV_ACC_Single(N, A)                                                         \
  float Get##N() const { return static_cast<float>(GetFloatField(fi##N)); }        \
  void Set##N(float v) { SetFloatField(fi##N, v); }
#define NV_ACC_Double(N, A)                                                         \
  double Get##N() const { return static_cast<double>(GetFloatField(fi##N)); }      \
  void Set##N(double v) { SetFloatField(fi##N, v); }
#define NV_ACC_DateTime(N, A) NV_ACC_Double(N, A)
#define NV_ACC_Boolean(N, A)                                  \
  bool Get##N() const { return GetOrdField(fi##N) != 0; }     \
  void Set##N(bool v) { SetOrdField(fi##N, v ? 1 : 0); }
#define NV_ACC_Enum(N, A)                                                       \
  A Get##N() const { return static_cast<A>(GetOrdField(fi##N)); }               \
  void Set##N(A v) { SetOrdField(fi##N, static_cast<int64_t>(v)); }
#define NV_ACC_Event(N, A)                                                \
  ::nv::TMethod Get##N() const { return GetMethodField(fi##N); }          \
  void Set##N(const ::nv::TMethod& v) { SetMethodField(fi##N, v); }
#define NV_ACC_OwnFlags(N, A)                                                \
  int32_t GetFlags() const { return static_cast<int32_t>(GetOrdField(2)); }  \
  void SetFlags(int32_t v) { SetOrdField(2, v); }
#define NV_FIELD_ACC_(N, T, A, ...) NV_ACC_##T(N, A)

#define NV_DESC_ShortStr(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_LongStr(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_Integer(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_Single(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_Double(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_DateTime(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_Boolean(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_Enum(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_Event(...) ::nv::TNVFldDesc{__VA_ARGS__},
#define NV_DESC_OwnFlags(...)
#define NV_FIELD_DESC_(N, T, A, ...) NV_DESC_##T(__VA_ARGS__)

// Inside a record class: property indexes, typed accessors, field table and
// class information.
#define NV_RECORD_FIELDS(FIELDS)                                                    \
 public:                                                                            \
  enum : int { fiBase_ = 5, FIELDS(NV_FIELD_IDX_) fiEnd_ };                         \
  FIELDS(NV_FIELD_ACC_)                                                             \
  static constexpr ::nv::TNVFieldDecl kFieldDecls[] = {FIELDS(NV_FIELD_DECL_)};     \
  static constexpr int kFieldBytes = ::nv::FieldBytes(kFieldDecls);                 \
  static const ::nv::TNVClassInfo& StaticClassInfo() {                              \
    static const ::nv::TNVClassInfo info = ::nv::TNVClassInfo::Build(kFieldDecls);  \
    return info;                                                                    \
  }                                                                                 \
  const ::nv::TNVClassInfo& ClassInfo() const override { return StaticClassInfo(); } \
  static_assert(::nv::kHeaderSize + kFieldBytes == kDefRecSize, "data size differs from the fields");

// The static field descriptors of the same list, in a unit's .cpp file.
#define NV_FIELD_DESCS(FIELDS) {FIELDS(NV_FIELD_DESC_)}

}  // namespace nv

// Inside a record class: identity, data size, descriptor and creation.
#define NV_RECORD_CLASS(Cls, IdStr, Size)                                              \
 public:                                                                               \
  static constexpr ::nv::TRecID kRecID = ::nv::MakeRecID(IdStr);                      \
  static constexpr int32_t kDefRecSize = Size;                                          \
  static const ::nv::TNVRecDesc RecDesc;                                                \
  const char* ClassName() const override { return #Cls; }                              \
  int32_t DefRecSize() const override { return Size; }                                  \
  const ::nv::TNVRecDesc* GetNVRecDesc() const override { return &RecDesc; }           \
  static std::unique_ptr<Cls> Create(::nv::TComponent* owner) { return ::nv::TNVObj::Create<Cls>(owner); } \
                                                                                        \
 protected:                                                                            \
  explicit Cls(::nv::TComponent* owner) : ::nv::TNVObj(owner) {}                       \
  friend class ::nv::TNVObj;                                                            \
                                                                                        \
 public:
