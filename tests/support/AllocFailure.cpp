// AllocFailure.cpp: keeps the support library non-empty; the fixture is header-only.
#include "support/AllocFailure.h"
