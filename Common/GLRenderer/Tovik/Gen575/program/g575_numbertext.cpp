// g575_numbertext.cpp: pow_10, glr_dtostr and glr_strtod.
//
// glr_dtostr finds the decimal exponent of the value from its binary exponent, scales the
// value into [1, 10) (adding half the precision, so a value that rounds up across a power of
// ten is printed from the rounded value) and prints values whose decimal exponent is within 3
// of zero without an exponent, at the precision scaled to their size. Integer digits come
// least significant first and are reversed in place; fraction digits continue while the
// fraction left exceeds the precision, which grows tenfold with each digit. Every write is
// checked against the end of the caller's buffer.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_numbertext.h"

#include <cmath>
#include <cstddef>

const double down[64] = {
    1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13,
    1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23, 1e-24, 1e-25, 1e-26,
    1e-27, 1e-28, 1e-29, 1e-30, 1e-31, 1e-32, 1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,
    1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,
};

namespace
{
constexpr double kLog10Of2 = 0.3010299956639811;
constexpr double kDefaultPrecision = 1e-6;
// A precision whose half reaches 10 would make the scaling of the mantissa into [1, 10)
// never end; such a precision, like one of 0 or below, is replaced by the default.
constexpr double kPrecisionLimit = 20.0;
// Beyond this decimal exponent 10^-e leaves the range of doubles, so the mantissa is scaled
// in two steps.
constexpr int kOneStepExponent = 300;

// The writer of glr_dtostr: refuses every character past the end of the buffer.
class BoundedText
{
public:
    BoundedText(char* buffer, int32_t size) : m_out(buffer), m_end(buffer + size) {}
    bool Put(char c)
    {
        if (m_out >= m_end)
        {
            return false;
        }
        *m_out++ = c;
        return true;
    }
    bool Put(const char* text)
    {
        for (; *text != '\0'; ++text)
        {
            if (!Put(*text))
            {
                return false;
            }
        }
        return true;
    }
    char* Position() const { return m_out; }

private:
    char* m_out;
    char* const m_end;
};

void Reverse(char* first, char* last)
{
    while (first < last)
    {
        --last;
        const char c = *first;
        *first = *last;
        *last = c;
        ++first;
    }
}

// value × 10^-e for a decimal exponent of a finite positive double.
double ScaleToMantissa(double value, int e)
{
    if (e <= kOneStepExponent && e >= -kOneStepExponent)
    {
        return value * pow_10(-e);
    }
    const int half = -e / 2;
    return value * pow_10(half) * pow_10(-e - half);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Consumes an optional "+" or "-"; true for "-".
bool ReadSign(const char*& s)
{
    if (*s == '+' || *s == '-')
    {
        return *s++ == '-';
    }
    return false;
}
} // namespace

extern "C" double pow_10(int32_t n)
{
    if (n == 0)
    {
        return 1.0;
    }
    double result = 1.0;
    if (n > 0)
    {
        while (n > 32)
        {
            result *= 1e32;
            n -= 32;
            if (std::isinf(result))
            {
                return result; // no later factor changes it
            }
        }
        return result * down[31 + n];
    }
    while (n < -32)
    {
        result *= 1e-32;
        n += 32;
        if (result == 0.0)
        {
            return result;
        }
    }
    return result * down[-n - 1];
}

extern "C" char* glr_dtostr(char* buffer, int32_t size, double value, double precision)
{
    const double p = precision > 0.0 && precision < kPrecisionLimit ? precision : kDefaultPrecision;
    if (buffer == nullptr || size < 2)
    {
        return nullptr;
    }
    BoundedText out(buffer, size);
    if (value < 0.0)
    {
        if (!out.Put('-'))
        {
            return nullptr;
        }
        value = -value;
    }
    if (std::isnan(value) || std::isinf(value))
    {
        if (!out.Put(std::isnan(value) ? "nan" : "inf") || !out.Put('\0'))
        {
            return nullptr;
        }
        return out.Position() - 1;
    }

    int e = 0;
    double inForce = p; // the precision the digits are printed to
    double x = value + p * 0.5;
    if (value > 0.0)
    {
        double m = value;
        double q = p;
        if (value < 0.01 || value > 100.0)
        {
            int b = 0;
            std::frexp(value, &b);
            e = static_cast<int>(std::round(b * kLog10Of2));
            m = ScaleToMantissa(value, e);
            q = p * pow_10(e);
        }
        const double h = p * 0.5;
        while (m + h >= 10.0)
        {
            ++e;
            m *= 0.1;
            q *= 10.0;
        }
        while (m + h < 1.0)
        {
            --e;
            m *= 10.0;
            q *= 0.1;
        }
        if (e >= -3 && e <= 3)
        {
            e = 0;
            inForce = q;
            x = value + q * 0.5;
        }
        else
        {
            x = m + h;
        }
    }

    // Integer digits.
    double i = std::floor(x);
    if (i > inForce)
    {
        char* const first = out.Position();
        do
        {
            const double t = 0.1 * i;
            double digit = std::round(10.0 * (t - std::floor(t)));
            digit = digit < 0.0 ? 0.0 : (digit > 9.0 ? 9.0 : digit);
            if (!out.Put(static_cast<char>('0' + static_cast<int>(digit))))
            {
                return nullptr;
            }
            i = std::floor(t);
        } while (i > inForce);
        Reverse(first, out.Position());
    }
    else if (!out.Put('0'))
    {
        return nullptr;
    }

    // Fraction digits.
    double f = x - std::floor(x);
    if (f > inForce)
    {
        if (!out.Put('.'))
        {
            return nullptr;
        }
        do
        {
            f *= 10.0;
            const double digit = std::floor(f);
            f -= digit;
            inForce *= 10.0;
            if (!out.Put(static_cast<char>('0' + static_cast<int>(digit))))
            {
                return nullptr;
            }
        } while (f > inForce);
    }
    else if (e == 0 && !out.Put(".0"))
    {
        return nullptr;
    }

    // Exponent.
    if (e != 0)
    {
        if (!out.Put('e') || (e < 0 && !out.Put('-')))
        {
            return nullptr;
        }
        char* const first = out.Position();
        for (int magnitude = e < 0 ? -e : e; magnitude != 0; magnitude /= 10)
        {
            if (!out.Put(static_cast<char>('0' + magnitude % 10)))
            {
                return nullptr;
            }
        }
        Reverse(first, out.Position());
    }
    if (!out.Put('\0'))
    {
        return nullptr;
    }
    return out.Position() - 1;
}

extern "C" double glr_strtod(const char* text, char** end)
{
    if (text == nullptr)
    {
        if (end != nullptr)
        {
            *end = nullptr;
        }
        return 0.0;
    }
    const char* s = text;
    const bool negative = ReadSign(s);

    double value = 0.0;
    if (*s == 'n')
    {
        ++s;
        if (*s == 'a')
        {
            ++s;
        }
        value = NAN;
    }
    else if (*s == 'i')
    {
        ++s;
        if (*s == 'n')
        {
            ++s;
        }
        value = INFINITY;
    }
    else
    {
        // Integer part, summed from its last digit back.
        const char* const digits = s;
        while (IsDigit(*s))
        {
            ++s;
        }
        bool read = s != digits;
        double weight = 1.0;
        for (const char* d = s; d != digits;)
        {
            --d;
            value += (*d - '0') * weight;
            weight *= 10.0;
        }
        // Fraction, folded from its last digit back.
        if (*s == '.')
        {
            read = true;
            ++s;
            const char* const fraction = s;
            while (IsDigit(*s))
            {
                ++s;
            }
            double f = 0.0;
            for (const char* d = s; d != fraction;)
            {
                --d;
                f = f * 0.1 + (*d - '0');
            }
            value += 0.1 * f;
        }
        // Exponent: letter and sign are consumed even without digits. Exponents beyond the
        // range of doubles all give the same result, so the sum stops growing there (which
        // also keeps its conversion to an integer defined).
        if (read && (*s == 'e' || *s == 'E'))
        {
            ++s;
            const bool negativeExponent = ReadSign(s);
            int32_t exponent = 0;
            for (; IsDigit(*s); ++s)
            {
                if (exponent < 100000000)
                {
                    exponent = exponent * 10 + (*s - '0');
                }
            }
            value *= pow_10(negativeExponent ? -exponent : exponent);
        }
    }
    if (negative)
    {
        value = -value;
    }
    if (end != nullptr)
    {
        *end = const_cast<char*>(s);
    }
    return value;
}
