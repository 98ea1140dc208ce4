// Philox4x32-10 against the known-answer vectors its authors published, and
// against their own implementation (Debian's librandom123-dev) over many
// counters and keys when its header is installed.
#include "signif/philox.h"

#include <cstdint>

#include <gtest/gtest.h>

#if defined(TOLMARIN_RANDOM123)
#include <Random123/philox.h>
#endif

using namespace tolmarin;

namespace {

struct kat {
    philox_ctr ctr;
    philox_key key;
    philox_ctr want;
};

TEST(Philox, KnownAnswers)
{
    const kat cases[] = {
        {{0u, 0u, 0u, 0u}, {0u, 0u}, {0x6627e8d5u, 0xe169c58du, 0xbc57ac4cu, 0x9b00dbd8u}},
        {{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
         {0xffffffffu, 0xffffffffu},
         {0x408f276du, 0x41c83b0eu, 0xa20bc7c6u, 0x6d5451fdu}},
        {{0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u},
         {0xa4093822u, 0x299f31d0u},
         {0xd16cfe09u, 0x94fdccebu, 0x5001e420u, 0x24126ea1u}},
    };
    for (const kat& c : cases) {
        const philox_ctr got = philox4x32_10(c.ctr, c.key);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(got[j], c.want[j]) << "word " << j << " of counter " << std::hex << c.ctr[0];
    }
}

// Neighbouring counters and keys give unrelated blocks: a fault in the
// key schedule or the round would leave words equal or shifted copies.
TEST(Philox, NeighboursDiffer)
{
    const philox_ctr a = philox4x32_10({1u, 0u, 0u, 0u}, {7u, 1u});
    const philox_ctr b = philox4x32_10({2u, 0u, 0u, 0u}, {7u, 1u});
    const philox_ctr c = philox4x32_10({1u, 0u, 0u, 0u}, {7u, 2u});
    int same = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            same += (a[i] == b[j]) + (a[i] == c[j]) + (b[i] == c[j]);
    EXPECT_EQ(same, 0);
}

TEST(Philox, SameAsTheAuthorsImplementation)
{
#if defined(TOLMARIN_RANDOM123)
    r123::Philox4x32_R<10> ref;
    std::uint32_t z = 12345u;
    auto next = [&z] { // a plain linear congruential walk over the words
        z = z * 1664525u + 1013904223u;
        return z;
    };
    for (int n = 0; n < 20000; ++n) {
        const philox_ctr c = {next(), next(), next(), next()};
        const philox_key k = {next(), next()};
        r123::Philox4x32_R<10>::ctr_type rc = {{c[0], c[1], c[2], c[3]}};
        r123::Philox4x32_R<10>::key_type rk = {{k[0], k[1]}};
        const auto want = ref(rc, rk);
        const philox_ctr got = philox4x32_10(c, k);
        for (int j = 0; j < 4; ++j)
            ASSERT_EQ(got[j], want[j]) << "case " << n << " word " << j;
    }
#else
    GTEST_SKIP() << "Random123/philox.h (librandom123-dev) is not installed";
#endif
}

} // namespace
