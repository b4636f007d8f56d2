// User: identity, names and password of one user.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// TUserName = String[20], TRealUserName = String[60], TPassword = String[20]
// clang-format off
#define TNVURObj_FIELDS(F)                                       \
  F(UserID,       Integer,  0,  .Flags = fdfShown)               \
  F(UserName,     ShortStr, 20, .Flags = fdfShown | fdfEditable) \
  F(RealUserName, ShortStr, 60, .Flags = fdfShown | fdfEditable) \
  F(Password,     ShortStr, 20, .Flags = fdfShown | fdfEditable, .Secret = true)
// clang-format on

class TNVURObj : public TNVObj {
  NV_RECORD_CLASS(TNVURObj, "NVUR", 147)
  NV_RECORD_FIELDS(TNVURObj_FIELDS)
  // The password is kept in clear in both file forms but never displayed.
};

}  // namespace nv
