// Log.cpp: console, log-file and dump-file output, folders and timing.
#include "tSTD/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/stat.h>
#include <sys/types.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tSTD
{
namespace
{
// The formatted text in a buffer of the C library's allocating formatter (freed with free),
// or null when formatting fails; length gets the character count.
char* FormatText(const char* format, va_list args, int& length)
{
    char* text = nullptr;
    // When vasprintf fails, the contents of text are undefined, so the negative length decides and
    // not the pointer.
    length = vasprintf(&text, format, args);
    if (length < 0)
    {
        return nullptr;
    }
    return text;
}

void WriteFormatted(FILE* file, const char* format, va_list args)
{
    int length = 0;
    char* text = FormatText(format, args, length);
    if (text == nullptr)
    {
        return;
    }
    // Written by count rather than as a C string, so a zero byte produced by a %c argument reaches
    // the file too.
    std::fwrite(text, 1, size_t(length), file);
    std::free(text);
}
} // namespace

void PrintMessage(const char* format, ...)
{
    if (format == nullptr)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    int length = 0;
    char* text = FormatText(format, args, length);
    va_end(args);
    if (text == nullptr)
    {
        return;
    }
    // The finished message is an argument of "%s" and not the format itself, so a percent sign
    // that came in through an argument is printed as it is.
    std::printf("GHAL3D: %s", text);
    std::free(text);
}

void LogToFile(const char* path, const char* format, ...)
{
    if (format == nullptr || path == nullptr)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    int length = 0;
    char* text = FormatText(format, args, length);
    va_end(args);
    if (text == nullptr)
    {
        return;
    }
    // Formatting comes first, so a formatting failure neither opens nor creates the file. Append
    // mode creates a missing file and keeps the text of an existing one.
    FILE* file = std::fopen(path, "a");
    if (file != nullptr)
    {
        std::fwrite(text, 1, size_t(length), file);
        std::fclose(file);
    }
    std::free(text);
}

void FileWrite(void* file, const char* format, ...)
{
    if (format == nullptr || file == nullptr)
    {
        return;
    }
    va_list args;
    va_start(args, format);
    WriteFormatted(static_cast<FILE*>(file), format, args);
    va_end(args);
}

void* FileOpen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
    {
        return nullptr;
    }
    return std::fopen(path, mode);
}

void FileClose(void* file)
{
    if (file != nullptr)
    {
        std::fclose(static_cast<FILE*>(file));
    }
}

int CreateDirectory(const char* path)
{
    if (path == nullptr)
    {
        return -1;
    }
    return mkdir(path, 0775);
}

uint64_t GetTimestampCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Both parts are widened to 64 bits before the arithmetic: 2 seconds and 5 nanoseconds give
    // 2000000005.
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t GetTimestampFrequency()
{
    return 0;
}

// Without SSE2 the body is empty, and Wait then polls the clock with no hint in between.
void Pause()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

void Wait(uint32_t units)
{
    const uint64_t start = GetTimestampCounter();
    if (units == 0)
    {
        return;
    }
    // Compares the elapsed time, not an absolute end time, so no sum of start and units can
    // overflow. With 32-bit units the longest wait is about 4.29 seconds.
    while (GetTimestampCounter() - start < units)
    {
        Pause();
    }
}
} // namespace tSTD
