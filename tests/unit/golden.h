#pragma once
// Golden images of video memory, kept as binary PGM files of palette indices in
// tests/golden. A mismatch writes the actual image beside the reference as NAME.actual.pgm and
// names the first differing pixel. With BALLS_UPDATE_GOLDEN=1 in the environment the reference
// is written instead.
#include <gtest/gtest.h>

#include <string>

#include "platform/graph.h"

::testing::AssertionResult MatchesGolden(const std::string& name, const VideoView& view);
