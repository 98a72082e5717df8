#pragma once
// Golden images of video memory, kept as binary PGM files of palette indices in
// tests/golden. The tests only ever read the references. A mismatch (or a missing reference)
// fails, names the first differing pixel and writes the candidate beside the reference as
// NAME.actual.pgm. To accept a candidate after looking at it, a maintainer renames it by hand:
//   mv tests/golden/frame-0043.actual.pgm tests/golden/frame-0043.pgm
#include <gtest/gtest.h>

#include <string>

#include "platform/graph/graph.h"

// `name` in tests/golden.
::testing::AssertionResult MatchesGolden(const std::string& name, const VideoView& view);

// `name` in `dir`: for the helper's own test.
::testing::AssertionResult MatchesGoldenIn(const std::string& dir, const std::string& name,
                                           const VideoView& view);
