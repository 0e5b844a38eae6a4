#include "pil/thumb_decode.h"

#include <gtest/gtest.h>

namespace {

struct Encoding {
  const char* text;  // as the assembler prints it
  uint16_t first, second;
  unsigned size, cycles;
  bool may_branch = false;
  bool self = false;
  bool primask = false;
  unsigned it = 0;
};

class ThumbDecode : public ::testing::TestWithParam<Encoding> {};

TEST_P(ThumbDecode, ClassifiesSizeCostAndFlow) {
  const Encoding& e = GetParam();
  const pil::InstructionInfo info = pil::Decode_Thumb(e.first, e.second);
  EXPECT_EQ(info.size, e.size) << e.text;
  EXPECT_EQ(info.cycles, e.cycles) << e.text;
  EXPECT_EQ(info.may_branch, e.may_branch) << e.text;
  EXPECT_EQ(info.branch_to_self, e.self) << e.text;
  EXPECT_EQ(info.writes_primask, e.primask) << e.text;
  EXPECT_EQ(info.it_length, e.it) << e.text;
}

// Encodings from arm-none-eabi-as; costs from pil/cycle_table.h.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ThumbDecode,
    ::testing::Values(
        Encoding{"movs r0, #1", 0x2001, 0, 2, 1}, Encoding{"ldr r5, [r4]", 0x6825, 0, 2, 2},
        Encoding{"push {r4-r7, lr}", 0xB5F0, 0, 2, 6},
        Encoding{"pop {r4-r7, pc}", 0xBDF0, 0, 2, 6, true},
        Encoding{"ldmia r0!, {r1-r3}", 0xC80E, 0, 2, 4},
        Encoding{"b .", 0xE7FE, 0, 2, 1, true, true}, Encoding{"bne .", 0xD1FE, 0, 2, 1, true},
        Encoding{"cbz r0, +4", 0xB108, 0, 2, 1, true}, Encoding{"bx lr", 0x4770, 0, 2, 1, true},
        Encoding{"mov pc, lr", 0x46F7, 0, 2, 1, true},
        Encoding{"add pc, r0", 0x4487, 0, 2, 1, true},
        Encoding{"cpsie i", 0xB662, 0, 2, 1, false, false, true},
        Encoding{"it hi", 0xBF88, 0, 2, 1, false, false, false, 1},
        Encoding{"ite eq", 0xBF0C, 0, 2, 1, false, false, false, 2},
        Encoding{"nop", 0xBF00, 0, 2, 1}, Encoding{"udf #0", 0xDE00, 0, 2, 1},
        Encoding{"bl", 0xF000, 0xF800, 4, 1, true},
        Encoding{"b.w .", 0xF7FF, 0xBFFE, 4, 1, true, true},
        Encoding{"b.w +4", 0xF000, 0xB800, 4, 1, true},
        Encoding{"sdiv r0, r0, r1", 0xFB90, 0xF0F1, 4, 12},
        Encoding{"umull r0, r1, r0, r1", 0xFBA0, 0x0101, 4, 1},
        Encoding{"mul.w r0, r0, r1", 0xFB00, 0xF001, 4, 1},
        Encoding{"mla r0, r0, r1, r2", 0xFB00, 0x2001, 4, 1},
        Encoding{"pop.w {r4-r11, pc}", 0xE8BD, 0x8FF0, 4, 10, true},
        Encoding{"push.w {r4-r11, lr}", 0xE92D, 0x4FF0, 4, 10},
        Encoding{"ldrd r2, r3, [r0]", 0xE9D0, 0x2300, 4, 3},
        Encoding{"tbb [pc, r0]", 0xE8DF, 0xF000, 4, 2, true},
        Encoding{"ldr.w pc, [pc, #4]", 0xF8DF, 0xF004, 4, 2, true},
        Encoding{"ldr.w r1, [r0, #4]", 0xF8D0, 0x1004, 4, 2},
        Encoding{"mrs r0, primask", 0xF3EF, 0x8010, 4, 1},
        Encoding{"msr primask, r0", 0xF380, 0x8810, 4, 1, false, false, true},
        Encoding{"isb", 0xF3BF, 0x8F6F, 4, 2},
        Encoding{"mov.w r4, #0x40000000", 0xF04F, 0x4480, 4, 1},
        Encoding{"vpush {d8}", 0xED2D, 0x8B02, 4, 3},
        Encoding{"vldr d8, [r0]", 0xED90, 0x8B00, 4, 3},
        Encoding{"vldr s2, [r0]", 0xED90, 0x1A00, 4, 2},
        Encoding{"vmov r0, r1, d0", 0xEC51, 0x0B10, 4, 2},
        Encoding{"vmov s0, r0", 0xEE00, 0x0A10, 4, 1},
        Encoding{"vadd.f32 s1, s0, s0", 0xEE70, 0x0A00, 4, 1},
        Encoding{"vmla.f32 s0, s1, s2", 0xEE00, 0x0A81, 4, 3},
        Encoding{"vdiv.f32 s0, s0, s1", 0xEE80, 0x0A20, 4, 14},
        Encoding{"vsqrt.f32 s0, s1", 0xEEB1, 0x0AE0, 4, 14}));

// P of a taken branch: early for targets from the instruction or a register, late for loaded
// ones.
struct Refill {
  const char* text;
  uint16_t first, second;
  unsigned refill;
};

class BranchRefill : public ::testing::TestWithParam<Refill> {};

TEST_P(BranchRefill, DependsOnWhereTheTargetComesFrom) {
  const Refill& r = GetParam();
  const pil::InstructionInfo info = pil::Decode_Thumb(r.first, r.second);
  EXPECT_TRUE(info.may_branch) << r.text;
  EXPECT_EQ(info.refill, r.refill) << r.text;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, BranchRefill,
    ::testing::Values(Refill{"bne .", 0xD1FE, 0, 1}, Refill{"b.w +4", 0xF000, 0xB800, 1},
                      Refill{"bl", 0xF000, 0xF800, 1}, Refill{"cbz r0, +4", 0xB108, 0, 1},
                      Refill{"bx lr", 0x4770, 0, 1}, Refill{"mov pc, lr", 0x46F7, 0, 1},
                      Refill{"pop {r4-r7, pc}", 0xBDF0, 0, 3},
                      Refill{"pop.w {r4-r11, pc}", 0xE8BD, 0x8FF0, 3},
                      Refill{"ldr.w pc, [pc, #4]", 0xF8DF, 0xF004, 3},
                      Refill{"tbb [pc, r0]", 0xE8DF, 0xF000, 3}));

// Single loads and stores, with the registers that decide pipelining.
struct SingleAccess {
  const char* text;
  uint16_t first, second;
  pil::Access access;
  uint8_t loaded, base, offset;
  bool literal;
};

class SingleAccessDecode : public ::testing::TestWithParam<SingleAccess> {};

TEST_P(SingleAccessDecode, NamesItsRegisters) {
  const SingleAccess& a = GetParam();
  const pil::InstructionInfo info = pil::Decode_Thumb(a.first, a.second);
  EXPECT_EQ(info.access, a.access) << a.text;
  EXPECT_EQ(info.loaded, a.loaded) << a.text;
  EXPECT_EQ(info.base, a.base) << a.text;
  EXPECT_EQ(info.offset, a.offset) << a.text;
  EXPECT_EQ(info.literal, a.literal) << a.text;
}

using pil::Access;
constexpr uint8_t kNone = pil::kNoRegister;

INSTANTIATE_TEST_SUITE_P(
    Encodings, SingleAccessDecode,
    ::testing::Values(
        SingleAccess{"ldr r5, [r4]", 0x6825, 0, Access::Load, 5, 4, kNone, false},
        SingleAccess{"strb r1, [r2, #3]", 0x70D1, 0, Access::Store, kNone, 2, kNone, false},
        SingleAccess{"ldrsh r0, [r1, r2]", 0x5E88, 0, Access::Load, 0, 1, 2, false},
        SingleAccess{"str r0, [r1, r2]", 0x5088, 0, Access::StoreRegisterOffset, kNone, 1, 2,
                     false},
        SingleAccess{"ldr r3, [sp, #8]", 0x9B02, 0, Access::Load, 3, 13, kNone, false},
        SingleAccess{"ldr r3, [pc, #60]", 0x4B0F, 0, Access::Load, 3, 15, kNone, true},
        SingleAccess{"ldr.w r1, [r0, #4]", 0xF8D0, 0x1004, Access::Load, 1, 0, kNone, false},
        SingleAccess{"ldr r3, [r1], #4", 0xF851, 0x3B04, Access::Load, 3, 1, kNone, false},
        SingleAccess{"str.w r2, [r0, r3, lsl #2]", 0xF840, 0x2023, Access::StoreRegisterOffset,
                     kNone, 0, 3, false},
        SingleAccess{"ldr.w r2, [pc, #-8]", 0xF85F, 0x2008, Access::Load, 2, 15, kNone, true},
        SingleAccess{"ldr.w pc, [pc, #4]", 0xF8DF, 0xF004, Access::None, kNone, kNone, kNone,
                     false},
        SingleAccess{"ldrd r2, r3, [pc, #8]", 0xE9DF, 0x2302, Access::None, kNone, kNone, kNone,
                     true},
        SingleAccess{"vldr d8, [pc, #180]", 0xED9F, 0x8B2D, Access::None, kNone, kNone, kNone,
                     true},
        SingleAccess{"push {r4-r7, lr}", 0xB5F0, 0, Access::None, kNone, kNone, kNone, false}));

TEST(Pipelining, NeedsAnIndependentSingleAccessBefore) {
  auto decode = [](uint16_t op) { return pil::Decode_Thumb(op, 0); };
  const pil::InstructionInfo ldr_r5_r4 = decode(0x6825), ldr_r0_r5 = decode(0x6828),
                             ldr_r0_r1 = decode(0x6808), str_reg = decode(0x5088),
                             push = decode(0xB5F0), movs = decode(0x2001);
  EXPECT_TRUE(pil::Pipelines_After(ldr_r5_r4, ldr_r0_r1));
  EXPECT_FALSE(pil::Pipelines_After(ldr_r5_r4, ldr_r0_r5)) << "address from the loaded register";
  EXPECT_TRUE(pil::Pipelines_After(ldr_r0_r1, str_reg)) << "a store of what was loaded";
  EXPECT_FALSE(pil::Pipelines_After(str_reg, ldr_r0_r1)) << "nothing after a register-offset store";
  EXPECT_FALSE(pil::Pipelines_After(push, ldr_r0_r1));
  EXPECT_FALSE(pil::Pipelines_After(ldr_r0_r1, push));
  EXPECT_FALSE(pil::Pipelines_After(movs, ldr_r0_r1));
}

}  // namespace
