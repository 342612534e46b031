// Log.h: console messages with the prefix "GHAL3D: ", appending to log files, writing to
// dump files the caller opened, folder creation, and timing on the monotonic clock.
//
// Thin functions over the C library and the platform clock. None of them reports an error:
// a null format or path, a formatting failure, a file that cannot be opened or a null
// handle simply means that nothing is written. The formatted text is written without its
// terminator. No function takes a lock.
#pragma once

#include <cstdint>

namespace tSTD
{
// "GHAL3D: " and the formatted message on standard output; no newline is added.
[[gnu::format(printf, 1, 2)]] void PrintMessage(const char* format, ...);
// Appends the formatted text to the file at path, opening and closing it on every call.
[[gnu::format(printf, 2, 3)]] void LogToFile(const char* path, const char* format, ...);
// Writes the formatted text to a file handle from FileOpen.
[[gnu::format(printf, 2, 3)]] void FileWrite(void* file, const char* format, ...);

// The C library's open with a mode string ("w", "a", ...); null on failure.
void* FileOpen(const char* path, const char* mode);
// Closes a handle from FileOpen; null does nothing.
void FileClose(void* file);
// Creates the folder with permissions 0775 (before the process umask): 0 on success, -1 on
// failure (the folder exists, its parent does not, no permission).
int CreateDirectory(const char* path);

// The monotonic clock in its own 64-bit units (nanoseconds here).
uint64_t GetTimestampCounter();
// Always 0: the frequency of the clock is not reported.
uint64_t GetTimestampFrequency();
// Spins until at least units clock units have passed since the call, with a spin-wait
// hint between readings; 0 returns after the first reading.
void Wait(uint32_t units);
// One spin-wait hint.
void Pause();
} // namespace tSTD
