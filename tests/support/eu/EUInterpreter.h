// EUInterpreter.h: the EU interpreter for tests. It lives in the stand-in GPU's library
// (Platform/GPU/EUInterpreter.h); tests include it from here, with GoogleTest, as before.
#pragma once

#include <gtest/gtest.h>

#include "Platform/GPU/EUInterpreter.h"
