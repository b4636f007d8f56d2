// The record layer's table of error codes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "records/desc/NVErrors.h"

using namespace nv;

// Checks both sides of the record layer's error table: looking up a name and a meaning for a code,
// and the exception that RaiseRecordError builds from a record type, a code and a text.
TEST(NVErrors, EveryCodeHasOneNameAndMeaning) {
  // The codes of the record layer: 4001 to 4033 less the unused ones.
  const std::set<int> codes = {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4010, 4011, 4012, 4014, 4015,
                               4016, 4017, 4018, 4019, 4020, 4021, 4022, 4023, 4026, 4027, 4030, 4031, 4032, 4033};
  std::set<std::string> names;
  // The walk starts one below the first code and ends seven past the last, so an entry outside the
  // set, such as 4034, fails just as a missing one does.
  for (int code = 4000; code <= 4040; ++code) {
    const char* name = ErrorCodeName(code);
    EXPECT_EQ(name != nullptr, codes.count(code) == 1) << code;
    EXPECT_EQ(name == nullptr, ErrorCodeMeaning(code) == nullptr) << code;
    if (!name) continue;
    EXPECT_TRUE(names.insert(name).second) << "two codes named " << name;
    EXPECT_GT(std::string(ErrorCodeMeaning(code)).size(), 10u) << code;
  }
  EXPECT_STREQ(ErrorCodeName(nveInvalidRecID), "InvalidRecID");
  EXPECT_EQ(nveTooDeep, 4031);
  EXPECT_EQ(ErrorCodeName(4013), nullptr);
  EXPECT_EQ(ErrorCodeName(0), nullptr);
}

TEST(NVErrors, MessageIsTypeCodeAndText) {
  try {
    RaiseRecordError("NVBR", nveNoDataPart, "Add NVBD");
    ADD_FAILURE() << "nothing raised";
  } catch (const ENVObj& e) {
    EXPECT_EQ(e.Message(), "NVBR 4006 Add NVBD");
    EXPECT_STREQ(e.ClassName(), "ENVObj");
    EXPECT_TRUE(e.Place().Empty());
  }
}
