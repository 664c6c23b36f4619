#include "test_support.h"

#include <doctest/doctest.h>

TEST_CASE("placeholder") {}
