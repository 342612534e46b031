// g575_numbertextTest.cpp: pow_10, glr_dtostr and glr_strtod: the example texts, the buffer
// bounds, rounding across a power of ten, the reading of partial numbers, and the round trip.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_numbertext.h"

namespace
{
// The text glr_dtostr writes into a roomy buffer; "<null>" when it refused.
std::string Text(double value, double precision = 1e-7)
{
    char buffer[400];
    const char* end = glr_dtostr(buffer, sizeof(buffer), value, precision);
    if (end == nullptr)
    {
        return "<null>";
    }
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(static_cast<size_t>(end - buffer), std::strlen(buffer));
    return buffer;
}

TEST(NumberText, PowersOfTenTable)
{
    EXPECT_EQ(down[0], 1e-1);
    EXPECT_EQ(down[31], 1e-32);
    EXPECT_EQ(down[32], 1e1);
    EXPECT_EQ(down[63], 1e32);
    EXPECT_EQ(pow_10(0), 1.0);
    EXPECT_EQ(pow_10(1), 10.0);
    EXPECT_EQ(pow_10(-1), 0.1);
    EXPECT_EQ(pow_10(32), 1e32);
    EXPECT_EQ(pow_10(-32), 1e-32);
    EXPECT_EQ(pow_10(70), 1e32 * 1e32 * 1e6);
    EXPECT_EQ(pow_10(-33), 1e-32 * 1e-1);
    EXPECT_TRUE(std::isinf(pow_10(400)));
    EXPECT_EQ(pow_10(-400), 0.0);
    EXPECT_EQ(pow_10(INT32_MIN), 0.0);
    EXPECT_TRUE(std::isinf(pow_10(INT32_MAX)));
}

TEST(NumberText, ExampleTextsAtTheListingPrecision)
{
    const struct
    {
        double value;
        const char* text;
    } examples[] = {
        {1.5, "1.5"},
        {2, "2.0"},
        {0, "0.0"},
        {-0.25, "-0.25"},
        {1.0 / 3.0, "0.33333333"},
        {3.14159265, "3.1415927"},
        {0.001, "0.001"},
        {0.0001, "1e-4"},
        {9999, "9999.0"},
        {12345, "1.2345e4"},
        {100000, "1e5"},
        {6.02e23, "6.02e23"},
        {-2.5e-7, "-2.5e-7"},
        // Rounding across a power of ten prints the rounded value.
        {9.99999999, "10.0"},
        {99.99999999, "100.0"},
        // Not numbers.
        {NAN, "nan"},
        {-NAN, "nan"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        // Negative zero is not below zero.
        {-0.0, "0.0"},
    };
    for (const auto& e : examples)
    {
        EXPECT_EQ(Text(e.value), e.text) << e.value;
    }
}

TEST(NumberText, PrecisionsThatCannotBeUsedActAsOneMillionth)
{
    // 1/3 at 1e-6: seven digits (the precision grows tenfold per digit from 1e-7, the value's
    // scaled precision, until it passes the remaining fraction).
    EXPECT_EQ(Text(1.0 / 3.0, 1e-6), "0.3333333");
    for (double precision : {0.0, -1.0, double(NAN), 20.0, 1e10, double(INFINITY)})
    {
        EXPECT_EQ(Text(1.0 / 3.0, precision), "0.3333333") << precision;
        EXPECT_EQ(Text(5.0, precision), "5.0") << precision;
    }
}

TEST(NumberText, TheBufferIsNeverOverrun)
{
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    // Sizes 0 and 1: nothing written.
    EXPECT_EQ(glr_dtostr(buffer, 0, 1.5, 1e-7), nullptr);
    EXPECT_EQ(glr_dtostr(buffer, 1, 1.5, 1e-7), nullptr);
    EXPECT_EQ(glr_dtostr(buffer, -5, 1.5, 1e-7), nullptr);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(glr_dtostr(nullptr, 16, 1.5, 1e-7), nullptr);

    // Size 2: "-" and "0" fit, the NUL does not.
    EXPECT_EQ(glr_dtostr(buffer, 2, -0.25, 1e-7), nullptr);
    EXPECT_EQ(buffer[0], '-');
    EXPECT_EQ(buffer[1], '0');
    EXPECT_EQ(buffer[2], '#');

    // "1.5" needs exactly four bytes.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(glr_dtostr(buffer, 3, 1.5, 1e-7), nullptr);
    EXPECT_EQ(buffer[3], '#');
    EXPECT_EQ(glr_dtostr(buffer, 4, 1.5, 1e-7), buffer + 3);
    EXPECT_STREQ(buffer, "1.5");
    EXPECT_EQ(glr_dtostr(buffer, 3, NAN, 1e-7), nullptr);
    EXPECT_EQ(glr_dtostr(buffer, 4, -INFINITY, 1e-7), nullptr);
    EXPECT_EQ(buffer[4], '#');

    // Every prefix of a long text is refused without a write past its size.
    const std::string full = Text(-6.02e23 / 7.0);
    for (int32_t size = 2; size <= static_cast<int32_t>(full.size()); ++size)
    {
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(glr_dtostr(buffer, size, -6.02e23 / 7.0, 1e-7), nullptr) << size;
        EXPECT_EQ(buffer[size], '#') << size;
        EXPECT_EQ(std::string(buffer, size), full.substr(0, size)) << size;
    }
}

TEST(NumberText, ExtremeValuesEndInTheirExponent)
{
    EXPECT_EQ(Text(DBL_MAX), "1.7976931e308");
    const std::string denormal = Text(4.9406564584124654e-324);
    EXPECT_EQ(denormal.substr(0, 4), "4.94");
    EXPECT_EQ(denormal.substr(denormal.size() - 5), "e-324");
    // 1e-320 is the denormal 2024 × 2^-1074 = 9.99988867...e-321.
    EXPECT_EQ(Text(1e-320), "9.9998887e-321");
    EXPECT_EQ(Text(DBL_MIN).substr(0, 4), "2.22");
}

TEST(NumberText, ReadingNumbers)
{
    const struct
    {
        const char* text;
        double value;
        size_t consumed;
    } cases[] = {
        {"1.5", 1.5, 3},    {"-0.25", -0.25, 5},     {"+2.5E-3", 0.0025, 7}, {"-1.5e+2", -150.0, 7},
        {"1e", 1.0, 2},     {"1e+", 1.0, 3},         {".5", 0.5, 2},         {"7.", 7.0, 2},
        {"12abc", 12.0, 2}, {"6.02e23", 6.02e23, 7}, {"e5", 0.0, 0},         {"x", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const auto& c : cases)
    {
        char* end = nullptr;
        EXPECT_DOUBLE_EQ(glr_strtod(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end, c.text + c.consumed) << c.text;
    }

    char* end = nullptr;
    const char* minus = "-";
    const double zero = glr_strtod(minus, &end);
    EXPECT_EQ(zero, 0.0);
    EXPECT_TRUE(std::signbit(zero));
    EXPECT_EQ(end, minus + 1);

    const char* nan = "nan";
    EXPECT_TRUE(std::isnan(glr_strtod(nan, &end)));
    EXPECT_EQ(end, nan + 2); // the last "n" is left
    const char* inf = "-inf";
    EXPECT_EQ(glr_strtod(inf, &end), -INFINITY);
    EXPECT_EQ(end, inf + 3);
    EXPECT_EQ(glr_strtod("i", nullptr), INFINITY);

    // An exponent far beyond the range of doubles.
    EXPECT_TRUE(std::isinf(glr_strtod("1e99999999999999999999", nullptr)));
    EXPECT_EQ(glr_strtod("1e-99999999999999999999", nullptr), 0.0);
    EXPECT_EQ(glr_strtod(nullptr, &end), 0.0);
    EXPECT_EQ(end, nullptr);
}

TEST(NumberText, TextReadsBackWithinItsPrecision)
{
    std::vector<double> values = {1.5,         2.0,     -0.25,     1.0 / 3.0, 3.14159265,
                                  0.001,       0.0001,  9999.0,    12345.0,   100000.0,
                                  6.02e23,     -2.5e-7, 123456789, -0.000123, 9.99999999,
                                  99.99999999, 1e300,   -1e-300,   DBL_MAX,   0.0};
    for (int k = -30; k <= 30; ++k)
    {
        values.push_back(std::pow(10.0, k));
        values.push_back(-3.7 * std::pow(10.0, k));
    }
    for (double value : values)
    {
        const std::string text = Text(value);
        char* end = nullptr;
        const double back = glr_strtod(text.c_str(), &end);
        EXPECT_EQ(end, text.c_str() + text.size()) << text;
        EXPECT_LE(std::fabs(back - value), 1e-6 * std::fabs(value)) << value << " -> " << text;
    }
}
} // namespace
