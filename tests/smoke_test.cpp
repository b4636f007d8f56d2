/*
 * Adds one NVAID child to a fresh root and expects its record size to be 174.
 */
#include <gtest/gtest.h>

#include "records/core/NVFObju.h"
#include "records/types/NVAObju.h"

TEST(Smoke, CreatesSample) {
  std::unique_ptr<nv::TNVFObj> f(nv::TNVFObj::Create(nullptr));
  auto* a = f->CreateChild(nv::NVAID);
  EXPECT_EQ(a->GetRecSize(), 174);
}
