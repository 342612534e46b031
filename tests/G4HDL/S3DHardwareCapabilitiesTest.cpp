// Tests of the hardware capability tables: every word of the four generations against the
// written word list (parsed from its text, so the check does not share the tables' own
// encoding), the work-around corrections, and the choice of routine by core family.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeGhalInterface.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/S3DIzTable.h"
#include "G4HDL/S3DSurfaceCapabilities.h"

using namespace G4HDL;

namespace
{
// The word list: one value when all generations agree, else Gen4_0/Gen4_5/Gen5_5/Gen5_75.
const char* const kWordList =
    "0: 4; 1: 16; 2: 32; 3: 8; 4: 16; 5: 256; 6: 17; 7: 18; 8: 4; 9: 16; 10: 3; 11: 256; "
    "12: 31; 13: 16; 14: 8192; 15: 0; 16: 512; 17–18: 8192; 19: 512; 20–22: 2048; "
    "23–24: 8192; 25: 0; 26: 13; 27: 67108863; 28–29: 131072; 30: 2048; "
    "31–34: range −8192 … 8191; 35–38: range −8192 … 8191; "
    "39: 8192.0/8192.0/8192.0/16384.0; 40: 0; 41: 7.5; 42: 0.125; 43: 255.875; 44: 0.0; "
    "45: 13.0; 46: −16.0; 47: 15.999999 (the largest float below 16); 48: 1; 49: 7; 50: 1; "
    "51: 7; 52–55: Gen4_0 zero, others range −8192 … 8191; 56–59: the same; 60: 11; "
    "61: 1/1/1/4; 62: 1; 63: 16/16/32/72; 64: 1; 65: 2/2/2/32; 66: 1; 67: 1/1/1/32; 68: 1; "
    "69: 2/2/2/16; 70: 1; 71: 24/24/24/48; 72: 1; 73: 32/40/50/72; 74–75: 1/1/1/2; 76: 0; "
    "77: 63; 78: 0; 79: 63; 80: 1; 81: 63; 82: 1; 83: 63/63/63/65; 84: 0; 85: 4; 86: 8; "
    "87: 12; 88: 16; 89: 32; 90: 32/32/64/64; 91: 32/32/64/96; 92: 32/32/64/128; "
    "93: 32/32/64/168; 94: 32/32/64/192; 95: 32/32/64/224; 96: 32/32/64/256; 97: 1/1/1/0; "
    "98: 32; 99: 1/1/1/0; 100: 32; 101: 1; 102: 64/64/64/128; 103: 0; 104: 4; 105: 15; "
    "106: 1; 107: 32; 108: 1; 109: 32; 110: 1; 111: 32; 112: 1; 113: 32; 114: 1; "
    "115: 32/32/32/64; 116–117: 2; 118: 64; 119: 32; 120: 16384/16384/24576/65536; "
    "121: 32/32/64/256; 122: 2/2/2/48; 123: 48/48/48/128; 124: 262144; 125: 131072; "
    "126: 1048576; 127: 64; 128–132: 32; 133: 64; 134–137: 32; 138: 1024; 139: 32; "
    "140–141: 4096; 142: 64; 143: 16; 144: 0/0/0/1023; 145: 8; 146: 256/256/320/480; "
    "147: 128; 148–149: 16; 150: 4/3/3/3; 151: 8/10/10/12; 152: 8/12/12/12; 153: 4/4/5/6; "
    "154: 0; 155: 4; 156: 32; 157–162: 2^24, 2^25, 2^26, 2^27, 2^28, 2^29; 163: 14; 164: 15; "
    "165: 0; 166–169: 2^24, 2^25, 2^26, 2^27; 170: 1/1/1/2; 171–174: range −32768 … 32767; "
    "175: 1024; 176: 2097152; 177: 32768; 178: 64; 179: 196608/196608/196611/196611; "
    "180: 131072; 181: 262144; 182: 524288; 183: 131072; 184: 65536; 185: 262144";

// The word list uses typographic signs, which the number parsers do not accept. The minus sign and
// the en dash both become '-', so a key such as "17–18" and a bound such as "−8192" can be read
// with plain ASCII searches.
std::string Ascii(std::string s)
{
    const std::pair<const char*, const char*> replacements[] = {
        {"−", "-"}, {"–", "-"}, {"…", ".."}};
    for (const auto& r : replacements)
    {
        // The search restarts at the beginning after each replacement. It ends because no
        // replacement text contains the sign it stands for.
        for (size_t at = s.find(r.first); at != std::string::npos; at = s.find(r.first))
        {
            // The signs take several bytes in the string, so the whole sequence has to go and not
            // just one character.
            s.replace(at, std::strlen(r.first), r.second);
        }
    }
    return s;
}

// Cuts at each separator and keeps empty parts. Text without the separator comes back as a single
// part, so the result always has at least one element and callers may read the first one
// unchecked.
std::vector<std::string> Split(const std::string& s, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = s.find(separator); at != std::string::npos; at = s.find(separator, start))
    {
        parts.push_back(s.substr(start, at - start));
        start = at + separator.size();
    }
    // The text behind the last separator has no separator of its own to end it, so it is added
    // here.
    parts.push_back(s.substr(start));
    return parts;
}

// GetWord returns raw 32-bit words, so an expected float has to be compared by its bit pattern.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// One word's value text: an integer, a float (with a point) or a power of two.
uint32_t ParseScalar(const std::string& text)
{
    // Powers of two are tested first, because the plain integer parse at the end would stop at the
    // '^' and return 2. For example, "2^24" gives 1 << 24 = 16777216.
    if (text.rfind("2^", 0) == 0)
    {
        return 1u << std::stoul(text.substr(2));
    }
    // Only the start of the text is matched, since an explanation in brackets follows the number.
    // nextafter yields the exact neighbour of 16, with bits 0x417FFFFF, without relying on how the
    // decimal digits round.
    if (text.rfind("15.999999", 0) == 0)
    {
        return FloatBits(std::nextafter(16.0f, 0.0f));
    }
    // The point decides the type of the word: "8192.0" becomes the bits of a float, while "8192"
    // stays an integer. A float entry written without its point would be compared as an integer.
    if (text.find('.') != std::string::npos)
    {
        return FloatBits(std::stof(text));
    }
    return static_cast<uint32_t>(std::stoul(text));
}

// Fills words[generation][i] for the four generations from the list.
void ParseWordList(uint32_t (&words)[4][HWCAPS_WORD_COUNT], bool (&seen)[HWCAPS_WORD_COUNT])
{
    // Keeps the raw text of the last item, before it is split by generation, so that "the same"
    // repeats the choice per generation as well. Words 56 to 59 therefore are zero on Gen4_0 and a
    // range on the others, like words 52 to 55.
    std::string previous;
    for (const std::string& item : Split(Ascii(kWordList), "; "))
    {
        const size_t colon = item.find(": ");
        const std::string key = item.substr(0, colon);
        std::string value = item.substr(colon + 2);
        const size_t dash = key.find('-');
        const unsigned int first = std::stoul(key.substr(0, dash));
        // A key without a dash names one word, so first and last are equal and the loops below run
        // once.
        const unsigned int last =
            dash == std::string::npos ? first : std::stoul(key.substr(dash + 1));
        if (value == "the same")
        {
            value = previous;
        }
        previous = value;
        // The generation index follows the column order of the list, which is also the order of
        // kTables.
        for (unsigned int g = 0; g < 4; ++g)
        {
            std::string v = value;
            // This prefix has to be removed before the forms below are told apart, because it
            // contains ", " and would otherwise pass for a list of values.
            const std::string zeroOnFirst = "Gen4_0 zero, others ";
            if (v.rfind(zeroOnFirst, 0) == 0)
            {
                // Gen4_0 gets the scalar "0", which the last branch spreads over all four words.
                // The other generations keep the range text and go through the next branch.
                v = g == 0 ? "0" : v.substr(zeroOnFirst.size());
            }
            if (v.rfind("range ", 0) == 0)
            {
                const std::vector<std::string> bounds = Split(v.substr(6), " .. ");
                const int64_t lo = std::stoll(bounds[0]);
                const int64_t hi = std::stoll(bounds[1]);
                // A range is two 64-bit bounds and so covers exactly four words. A failed ASSERT
                // leaves only this helper; the words it has not marked as seen then stop the
                // calling test.
                ASSERT_EQ(last, first + 3) << item;
                const uint64_t parts[2] = {static_cast<uint64_t>(lo), static_cast<uint64_t>(hi)};
                for (unsigned int k = 0; k < 2; ++k)
                {
                    // The low half comes first. For -8192 the pair is 0xFFFFE000, 0xFFFFFFFF, and
                    // for 8191 it is 0x00001FFF, 0. The bounds were cast to unsigned before, so
                    // the shift brings down plain zeros above the high half.
                    words[g][first + 2 * k] = static_cast<uint32_t>(parts[k]);
                    words[g][first + 2 * k + 1] = static_cast<uint32_t>(parts[k] >> 32);
                }
            }
            else if (v.find(", ") != std::string::npos)
            {
                const std::vector<std::string> values = Split(v, ", ");
                // A comma list gives each word its own value and holds for all generations. Words
                // 157 to 162 need six entries, and word 159 takes the third, 2^26.
                ASSERT_EQ(values.size(), last - first + 1) << item;
                for (unsigned int i = first; i <= last; ++i)
                {
                    words[g][i] = ParseScalar(values[i - first]);
                }
            }
            else
            {
                // One column serves all generations, and four columns are indexed by generation. A
                // key with several words repeats the chosen value, so "74–75: 1/1/1/2" puts 2 into
                // both words on Gen5_75.
                const std::vector<std::string> columns = Split(v, "/");
                ASSERT_TRUE(columns.size() == 1 || columns.size() == 4) << item;
                const uint32_t scalar = ParseScalar(columns.size() == 1 ? columns[0] : columns[g]);
                for (unsigned int i = first; i <= last; ++i)
                {
                    words[g][i] = scalar;
                }
            }
        }
        // The words are marked once per item, after all four generations are filled, so a word
        // already marked here can only come from another item.
        for (unsigned int i = first; i <= last; ++i)
        {
            ASSERT_FALSE(seen[i]) << "word " << i << " listed twice";
            seen[i] = true;
        }
    }
}

// The order must match the columns of the word list, because the comparison uses one index for
// both.
const S3DHardwareCapabilities* const kTables[4] = {&g_cGen4_0HwCaps, &g_cGen4_5HwCaps,
                                                   &g_cGen5_5HwCaps, &g_cGen5_75HwCaps};

// Takes the length from the block itself, so a wrong count shows up as a list of the wrong length.
std::vector<uint32_t> UrbChoices(const S3DHardwareCapabilities& caps)
{
    std::vector<uint32_t> list;
    for (unsigned int i = 0; i < caps.GetWord(HWCAPS_VS_URB_ENTRY_CHOICE_COUNT); ++i)
    {
        list.push_back(caps.GetWord(HWCAPS_VS_URB_ENTRY_CHOICES + i));
    }
    return list;
}

// Both ends are included: words 64 to 69 give six elements.
std::vector<uint32_t> Words(const S3DHardwareCapabilities& caps, unsigned int first,
                            unsigned int last)
{
    std::vector<uint32_t> words;
    for (unsigned int i = first; i <= last; ++i)
    {
        words.push_back(caps.GetWord(i));
    }
    return words;
}

// The four generation routines share this signature, which lets a test case hold the routine to
// run as a pointer.
typedef void (*InitializeCapsRoutine)(const void*, S3DHardwareCapabilities*,
                                      S3DSurfaceCapabilities*, S3DIzTable*);

// The three output blocks, filled with 0xA5 before use. A block that a routine must skip still
// shows the fill afterwards, and a byte it failed to write does not pass for a zero.
struct Blocks
{
    S3DHardwareCapabilities hw;
    S3DSurfaceCapabilities surface;
    S3DIzTable iz;
    Blocks()
    {
        std::memset(&hw, 0xA5, sizeof(hw));
        std::memset(&surface, 0xA5, sizeof(surface));
        std::memset(&iz, 0xA5, sizeof(iz));
    }
};
} // namespace

TEST(S3DHardwareCapabilities, EveryWordOfEveryGenerationMatchesTheList)
{
    uint32_t words[4][HWCAPS_WORD_COUNT] = {};
    bool seen[HWCAPS_WORD_COUNT] = {};
    ParseWordList(words, seen);
    for (unsigned int i = 0; i < HWCAPS_WORD_COUNT; ++i)
    {
        // Checked before any comparison, since a word missing from the list would stay 0 in words
        // and be compared against a value that nobody wrote down.
        ASSERT_TRUE(seen[i]) << "word " << i << " missing from the list";
    }
    for (unsigned int g = 0; g < 4; ++g)
    {
        for (unsigned int i = 0; i < HWCAPS_WORD_COUNT; ++i)
        {
            EXPECT_EQ(kTables[g]->GetWord(i), words[g][i]) << "generation " << g << " word " << i;
        }
        // The list ends at word 185, so the words take 186 * 4 = 744 bytes. The two bytes that
        // follow them must be zero.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(kTables[g]);
        EXPECT_EQ(bytes[744], 0);
        EXPECT_EQ(bytes[745], 0);
    }
}

TEST(S3DHardwareCapabilities, TypedAccessorsReadFloatsRangesAndKernelWords)
{
    const S3DHardwareCapabilities& caps = g_cGen5_75HwCaps;
    EXPECT_EQ(caps.GetFloat(HWCAPS_GUARD_BAND_EXTENT), 16384.0f);
    EXPECT_EQ(g_cGen4_0HwCaps.GetFloat(HWCAPS_GUARD_BAND_EXTENT), 8192.0f);
    EXPECT_EQ(caps.GetFloat(HWCAPS_MIN_POINT_WIDTH), 0.125f);
    EXPECT_EQ(caps.GetFloat(HWCAPS_MAX_POINT_WIDTH), 255.875f);
    EXPECT_EQ(caps.GetFloat(HWCAPS_MIN_LOD_BIAS), -16.0f);
    EXPECT_LT(caps.GetFloat(HWCAPS_MAX_LOD_BIAS), 16.0f);
    // GetInt64 takes the index of the low word and joins it with the next one, so words 31 and 32
    // give the lower bound and words 33 and 34 the upper.
    EXPECT_EQ(caps.GetInt64(31), -8192);
    EXPECT_EQ(caps.GetInt64(33), 8191);
    // Words 52 to 55 are the range that Gen4_0 leaves at zero.
    EXPECT_EQ(g_cGen4_0HwCaps.GetInt64(52), 0);
    EXPECT_EQ(g_cGen4_5HwCaps.GetInt64(52), -8192);
    EXPECT_EQ(caps.Kernel.GetInt64(KERNELCAPS_MIN_JUMP), -32768);
    EXPECT_EQ(caps.Kernel.GetInt64(KERNELCAPS_MAX_JUMP), 32767);
    EXPECT_EQ(caps.Kernel.GetWord(KERNELCAPS_GRF_COUNT), 128u);
    EXPECT_EQ(caps.Kernel.GetWord(KERNELCAPS_MRF_COUNT), 16u);
    EXPECT_EQ(caps.Kernel.GetWord(KERNELCAPS_JUMP_UNIT), 2u);
    EXPECT_EQ(g_cGen4_5HwCaps.Kernel.GetWord(KERNELCAPS_JUMP_UNIT), 1u);
    // Kernel words are counted from the start of the nested block: its word 1 is word 146 of the
    // whole list, where Gen5_75 has 480.
    EXPECT_EQ(caps.Kernel.GetWord(1), 480u);
    EXPECT_NE(caps.Kernel.GetWord(KERNELCAPS_FEATURES) & KERNELCAPS_FEATURE_COMPACTION, 0u);
    EXPECT_EQ(g_cGen4_5HwCaps.Kernel.GetWord(KERNELCAPS_FEATURES) & KERNELCAPS_FEATURE_COMPACTION,
              0u);
    // Out of range reads give 0 instead of reading past the block.
    EXPECT_EQ(caps.GetWord(HWCAPS_WORD_COUNT), 0u);
    EXPECT_EQ(caps.Kernel.GetWord(KERNELCAPS_WORD_COUNT), 0u);
    // Kernel word 40 is word 185 of the list, the last one. Its high half lies past the end and
    // reads as 0, so the value is just the low word. From index 41 on, both halves are out of
    // range.
    EXPECT_EQ(caps.Kernel.GetInt64(40), 262144);
    EXPECT_EQ(caps.Kernel.GetInt64(41), 0);
}

TEST(S3DHardwareCapabilities, WorkAroundCorrections)
{
    const std::vector<uint32_t> gen5_75List = {8, 12, 16, 32, 64, 96, 128, 168, 192, 224, 256};
    // Gen4_0 and Gen4_5 share these values, so the list serves the cases of both.
    const std::vector<uint32_t> gen4_0List = {8, 12, 16, 32, 32, 32, 32, 32, 32, 32, 32};
    const std::vector<uint32_t> gen5_75Threads = {1, 32, 1, 32, 1, 16};
    // One work-around bit, given as the byte of the table and the mask within that byte.
    struct Bit
    {
        unsigned int byte;
        unsigned char mask;
    };
    struct Case
    {
        // The numbers in a name are byte and bit of the work-around table: 20.3 is byte 20, mask
        // 0x08.
        const char* name;
        InitializeCapsRoutine routine;
        const S3DHardwareCapabilities* table;
        std::vector<Bit> bits;
        std::vector<uint32_t> list;
        std::vector<uint32_t> threads; // words 64 to 69; empty: as in the table
    };
    // On Gen5_75, bit 20.3 turns the choice 224 into 192, bit 21.3 turns 96 and 128 into 64, bit
    // 20.5 sets words 65, 67 and 69 to 1, and bit 35.1 sets words 64 and 66 to 2. On Gen4_0, bit
    // 14.6 lowers the choices above 16 to 16. The remaining cases set bits a generation does not
    // react to; mask 0xBF is every bit of byte 14 except bit 6.
    const Case cases[] = {
        {"gen5_75 none", InitializeCapsGen5_75, &g_cGen5_75HwCaps, {}, gen5_75List, gen5_75Threads},
        {"gen5_75 20.3",
         InitializeCapsGen5_75,
         &g_cGen5_75HwCaps,
         {{20, 0x08}},
         {8, 12, 16, 32, 64, 96, 128, 168, 192, 192, 256},
         gen5_75Threads},
        {"gen5_75 21.3",
         InitializeCapsGen5_75,
         &g_cGen5_75HwCaps,
         {{21, 0x08}},
         {8, 12, 16, 32, 64, 64, 64, 168, 192, 224, 256},
         gen5_75Threads},
        {"gen5_75 20.3 21.3",
         InitializeCapsGen5_75,
         &g_cGen5_75HwCaps,
         {{20, 0x08}, {21, 0x08}},
         {8, 12, 16, 32, 64, 64, 64, 168, 192, 192, 256},
         gen5_75Threads},
        {"gen5_75 20.5",
         InitializeCapsGen5_75,
         &g_cGen5_75HwCaps,
         {{20, 0x20}},
         gen5_75List,
         {1, 1, 1, 1, 1, 1}},
        {"gen5_75 35.1",
         InitializeCapsGen5_75,
         &g_cGen5_75HwCaps,
         {{35, 0x02}},
         gen5_75List,
         {2, 32, 2, 32, 1, 16}},
        {"gen5_75 20.5 35.1",
         InitializeCapsGen5_75,
         &g_cGen5_75HwCaps,
         {{20, 0x20}, {35, 0x02}},
         gen5_75List,
         {2, 1, 2, 1, 1, 1}},
        {"gen5_75 ignores 14.6",
         InitializeCapsGen5_75,
         &g_cGen5_75HwCaps,
         {{14, 0x40}},
         gen5_75List,
         gen5_75Threads},
        {"gen4_0 14.6",
         InitializeCapsGen4_0,
         &g_cGen4_0HwCaps,
         {{14, 0x40}},
         {8, 12, 16, 16, 16, 16, 16, 16, 16, 16, 16},
         {}},
        {"gen4_0 ignores 20 21 35",
         InitializeCapsGen4_0,
         &g_cGen4_0HwCaps,
         {{20, 0xFF}, {21, 0xFF}, {35, 0xFF}, {14, 0xBF}},
         gen4_0List,
         {}},
        {"gen4_5 every bit",
         InitializeCapsGen4_5,
         &g_cGen4_5HwCaps,
         {{14, 0xFF}, {20, 0xFF}, {21, 0xFF}, {35, 0xFF}},
         gen4_0List,
         {}},
        {"gen5_5 every bit",
         InitializeCapsGen5_5,
         &g_cGen5_5HwCaps,
         {{14, 0xFF}, {20, 0xFF}, {21, 0xFF}, {35, 0xFF}},
         {8, 12, 16, 32, 64, 64, 64, 64, 64, 64, 64},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own table, so bits set for one case cannot carry over to the next.
        gfxtest::FakeGhalInterface wa;
        for (const Bit& b : c.bits)
        {
            wa.Set(b.byte, b.mask);
        }
        Blocks blocks;
        c.routine(wa.GlobalData(), &blocks.hw, &blocks.surface, &blocks.iz);
        EXPECT_EQ(UrbChoices(blocks.hw), c.list);
        // An empty list means that no correction touches these words, so the expected values come
        // from the constant table.
        const std::vector<uint32_t> threads =
            c.threads.empty() ? Words(*c.table, HWCAPS_MIN_GS_THREADS, HWCAPS_MAX_CLIP_THREADS)
                              : c.threads;
        EXPECT_EQ(Words(blocks.hw, HWCAPS_MIN_GS_THREADS, HWCAPS_MAX_CLIP_THREADS), threads);
        // Nothing else moves: not the other words, not the kernel block.
        for (unsigned int i = 0; i < HWCAPS_WORD_COUNT; ++i)
        {
            // The words that corrections may change were compared above, so they are left out
            // here. The kernel words belong to the same numbering and are covered by this loop.
            const bool corrected =
                (i >= HWCAPS_MIN_GS_THREADS && i <= HWCAPS_MAX_CLIP_THREADS) ||
                (i >= HWCAPS_VS_URB_ENTRY_CHOICES && i < HWCAPS_VS_URB_ENTRY_CHOICES + 11);
            if (!corrected)
            {
                EXPECT_EQ(blocks.hw.GetWord(i), c.table->GetWord(i)) << "word " << i;
            }
        }
        EXPECT_EQ(std::memcmp(&blocks.iz, &g_cGen4IZTable, sizeof(blocks.iz)), 0);
    }
}

TEST(S3DHardwareCapabilities, WorkAroundTableIsReadAfreshForEachTest)
{
    gfxtest::FakeGhalInterface wa;
    Blocks blocks;
    InitializeCapsGen5_75(wa.GlobalData(), &blocks.hw, &blocks.surface, &blocks.iz);
    // Gen5_75 tests four bits and reads the table once for each. The counter keeps running, so the
    // single test of Gen4_0 brings it to 5. A routine that kept the table pointer between tests
    // would give lower counts.
    EXPECT_EQ(wa.TableReads(), 4u);
    InitializeCapsGen4_0(wa.GlobalData(), &blocks.hw, &blocks.surface, &blocks.iz);
    EXPECT_EQ(wa.TableReads(), 5u);
}

TEST(S3DHardwareCapabilities, NullGlobalDataAndNullBlocks)
{
    // Without global data there is no work-around table: the tables are copied unchanged.
    Blocks blocks;
    InitializeCapsGen5_75(nullptr, &blocks.hw, &blocks.surface, &blocks.iz);
    EXPECT_EQ(std::memcmp(&blocks.hw, &g_cGen5_75HwCaps, sizeof(blocks.hw)), 0);
    EXPECT_EQ(std::memcmp(&blocks.surface, &g_cGen5_75SurfaceCaps, sizeof(blocks.surface)), 0);

    // Null blocks are skipped; the others are still filled.
    gfxtest::FakeGhalInterface wa;
    // This bit makes Gen4_0 correct its hardware block, so the call below also shows that the
    // correction is skipped when that block is null.
    wa.Set(14, 0x40);
    Blocks partial;
    InitializeCapsGen4_0(wa.GlobalData(), nullptr, &partial.surface, nullptr);
    EXPECT_EQ(std::memcmp(&partial.surface, &g_cGen4_0SurfaceCaps, sizeof(partial.surface)), 0);
    // The third argument block was passed as null, so this one still holds the fill of its
    // constructor.
    EXPECT_EQ(partial.iz.Entry[0], 0xA5);
    // With all blocks null there is nothing to compare; the calls only have to return.
    InitializeCapsGen5_75(wa.GlobalData(), nullptr, nullptr, nullptr);
    InitializeIZTable(nullptr, nullptr);
}

TEST(S3DHardwareCapabilities, RoutineIsChosenByCoreFamily)
{
    struct Case
    {
        unsigned int family;
        const S3DHardwareCapabilities* hw;
        const S3DSurfaceCapabilities* surface;
    };
    // The hardware blocks differ per family, but families 4 and 6 share one set of surface
    // capabilities. The early-depth table is the same for all four.
    const Case cases[] = {
        {3, &g_cGen4_0HwCaps, &g_cGen4_0SurfaceCaps},
        {4, &g_cGen4_5HwCaps, &g_cGen4_5SurfaceCaps},
        {6, &g_cGen5_5HwCaps, &g_cGen4_5SurfaceCaps},
        {7, &g_cGen5_75HwCaps, &g_cGen5_75SurfaceCaps},
    };
    // No bit is set, so no correction applies and each block can be compared byte for byte with
    // its constant table.
    gfxtest::FakeGhalInterface wa;
    for (const Case& c : cases)
    {
        Blocks blocks;
        EXPECT_TRUE(
            InitializeCaps(wa.GlobalData(), c.family, &blocks.hw, &blocks.surface, &blocks.iz));
        EXPECT_EQ(std::memcmp(&blocks.hw, c.hw, sizeof(blocks.hw)), 0) << c.family;
        EXPECT_EQ(std::memcmp(&blocks.surface, c.surface, sizeof(blocks.surface)), 0) << c.family;
        EXPECT_EQ(std::memcmp(&blocks.iz, &g_cGen4IZTable, sizeof(blocks.iz)), 0) << c.family;
    }
    // Generation 5 (and any other) leaves all three blocks untouched.
    for (unsigned int family : {0u, 1u, 2u, 5u, 8u, 9u, 10u})
    {
        Blocks blocks;
        // Filled by the same constructor as the block under test, so it shows what untouched
        // blocks look like.
        const Blocks before;
        EXPECT_FALSE(
            InitializeCaps(wa.GlobalData(), family, &blocks.hw, &blocks.surface, &blocks.iz));
        EXPECT_EQ(std::memcmp(&blocks, &before, sizeof(blocks)), 0) << family;
    }

    S3DHardwareCapabilities caps = g_cGen4_5HwCaps;
    // With no work-around bit set, this call has to leave the block exactly as it was copied.
    OverrideCaps(wa.GlobalData(), &caps);
    EXPECT_EQ(std::memcmp(&caps, &g_cGen4_5HwCaps, sizeof(caps)), 0);
}
