// The golden-image check itself: it reads references and never writes one, whatever the
// environment says.
#include "tests/unit/support/golden.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/unit/support/scratch_dir.h"
#include "tests/unit/support/whole_file.h"

namespace {

namespace fs = std::filesystem;

TEST(GoldenImage, MismatchFailsAndWritesOnlyTheCandidate) {
    const ScratchDir scratch;
    const fs::path& dir = scratch.Path();
    const std::string reference = "P5\n3 1\n255\n\x01\x02\x03";
    WriteWholeFile(dir / "shot.pgm", reference);
    // An old habit of updating references must change nothing.
    setenv("BALLS_UPDATE_GOLDEN", "1", 1);

    const uint8_t same[] = {1, 2, 3};
    EXPECT_TRUE(MatchesGoldenIn(dir, "shot", VideoView{same, 3, 1}));
    EXPECT_FALSE(fs::exists(dir / "shot.actual.pgm"));

    const uint8_t other[] = {1, 7, 3};
    const testing::AssertionResult result = MatchesGoldenIn(dir, "shot", VideoView{other, 3, 1});
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("first difference at (1, 0)"), std::string::npos)
        << result.message();
    EXPECT_EQ(ReadWholeFile(dir / "shot.pgm"), reference);
    EXPECT_EQ(ReadWholeFile(dir / "shot.actual.pgm"), "P5\n3 1\n255\n\x01\x07\x03");

    // No reference at all: the candidate, and still no reference.
    EXPECT_FALSE(MatchesGoldenIn(dir, "new", VideoView{same, 3, 1}));
    EXPECT_FALSE(fs::exists(dir / "new.pgm"));
    EXPECT_EQ(ReadWholeFile(dir / "new.actual.pgm"), "P5\n3 1\n255\n\x01\x02\x03");

    unsetenv("BALLS_UPDATE_GOLDEN");
}

}  // namespace
