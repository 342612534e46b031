// CString.h: tSTD::CString, the growable text of the driver's diagnostics (disassembly
// lines, validation reports, instruction comments, scheduler dumps).
//
// Built for simplicity, not speed: every change allocates a new buffer of exactly the
// needed size and copies the whole text. A string that never held text has no buffer and
// converts to a null pointer, not to "". The new text is always complete before the old
// buffer is freed, so a string may be assigned or formatted from its own text. Out of
// memory never throws and is never reported: appends leave the string unchanged,
// assignments and SetFormatted leave it empty.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tSTD/CObject.h"

namespace tSTD
{
template <class Allocator> class CString : public CObject<Allocator>
{
public:
    CString() : m_pText(nullptr), m_Length(0) {}
    CString(const CString&) = delete;
    ~CString() override { FreeText(); }

    // The text, or null for a string that never held any.
    operator char const*() const { return m_pText; }
    uint64_t GetLength() const { return m_Length; }

    // A null source changes nothing; otherwise the string becomes a copy of it, or empty
    // when the copy cannot be allocated.
    CString& operator=(const char* source)
    {
        if (source != nullptr)
        {
            Assign(source, std::strlen(source));
        }
        return *this;
    }

    // Assigning a string without text changes nothing.
    CString& operator=(const CString& other)
    {
        if (other.m_pText != nullptr)
        {
            Assign(other.m_pText, size_t(other.m_Length));
        }
        return *this;
    }

    // Appends text; a null argument or a failed allocation changes nothing.
    void Append(const char* text)
    {
        if (text != nullptr)
        {
            AppendBytes(text, std::strlen(text));
        }
    }
    CString& operator+=(const char* text)
    {
        Append(text);
        return *this;
    }

    // Appends the decimal digits of value.
    CString& operator+=(unsigned int value)
    {
        AppendFormatted("%u", value);
        return *this;
    }

    // Appends printf-formatted text; a null format, a formatting error or a failed
    // allocation changes nothing.
    [[gnu::format(printf, 2, 3)]] void AppendFormatted(const char* format, ...)
    {
        if (format == nullptr)
        {
            return;
        }
        va_list args;
        va_start(args, format);
        const int length = MeasureFormatted(format, args);
        char* text = length < 0 ? nullptr : Format(format, args, size_t(length));
        va_end(args);
        if (text != nullptr)
        {
            AppendBytes(text, size_t(length));
            Allocator::Deallocate(text);
        }
    }

    // Replaces the text with printf-formatted text. A null format or a formatting error
    // changes nothing; a failed allocation leaves the string empty.
    [[gnu::format(printf, 2, 3)]] void SetFormatted(const char* format, ...)
    {
        if (format == nullptr)
        {
            return;
        }
        va_list args;
        va_start(args, format);
        const int length = MeasureFormatted(format, args);
        if (length < 0)
        {
            va_end(args);
            return;
        }
        // Formatted before the old text goes: an argument may point into it.
        char* text = Format(format, args, size_t(length));
        va_end(args);
        FreeText();
        if (text != nullptr)
        {
            m_pText = text;
            m_Length = uint64_t(length);
        }
    }

private:
    static int MeasureFormatted(const char* format, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        const int measured = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        return measured;
    }

    // A new buffer of length + 1 bytes holding the formatted text (length measured by
    // MeasureFormatted); null when it cannot be allocated.
    static char* Format(const char* format, va_list args, size_t length)
    {
        char* text = static_cast<char*>(Allocator::Allocate(length + 1));
        if (text == nullptr)
        {
            return nullptr;
        }
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(text, length + 1, format, copy);
        va_end(copy);
        return text;
    }

    void Assign(const char* source, size_t length)
    {
        char* text = static_cast<char*>(Allocator::Allocate(length + 1));
        if (text != nullptr)
        {
            std::memcpy(text, source, length);
            text[length] = '\0';
        }
        FreeText();
        if (text != nullptr)
        {
            m_pText = text;
            m_Length = length;
        }
    }

    void AppendBytes(const char* source, size_t length)
    {
        if (m_pText == nullptr)
        {
            Assign(source, length);
            return;
        }
        const size_t oldLength = size_t(m_Length);
        char* text = static_cast<char*>(Allocator::Allocate(oldLength + length + 1));
        if (text == nullptr)
        {
            return;
        }
        std::memcpy(text, m_pText, oldLength);
        std::memcpy(text + oldLength, source, length);
        text[oldLength + length] = '\0';
        FreeText();
        m_pText = text;
        m_Length = oldLength + length;
    }

    void FreeText()
    {
        if (m_pText != nullptr)
        {
            Allocator::Deallocate(m_pText);
            m_pText = nullptr;
        }
        m_Length = 0;
    }

    char* m_pText;
    uint64_t m_Length;
};
} // namespace tSTD
