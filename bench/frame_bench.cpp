// The frame loop's own work, without the pause and the window: the step (hide, move, rebound,
// collide, clear the marks) and the whole frame (show, then step), on the memory display in
// the program's 640 x 480, 16-colour mode. The scene keeps moving from one iteration to the
// next, as it does in the program, and starts again from the fixed seed after the same number
// of frames as the long replay, so every run measures the same frames.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "ball/ball.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"

namespace {

constexpr uint32_t FramesPerScene = 164711;

// Opens the mode and builds the starting scene; the frame rectangle is drawn once, like the
// program does.
class Scene {
  public:
    Scene() { Restart(); }
    ~Scene() { CloseGraph(); }

    // Counts a frame; back to the starting scene after FramesPerScene of them.
    void Advance() {
        if (++frames_ == FramesPerScene) {
            CloseGraph();
            Restart();
        }
    }

  private:
    void Restart() {
        OpenGraphMode(StandardMode(640, 480, 16));
        RandomSource random;
        SetUpScene(random);
        frames_ = 0;
    }

    uint32_t frames_ = 0;
};

void BM_FrameStep(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        StepBalls();
        scene.Advance();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameStep);

void BM_Frame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        ShowBalls();
        StepBalls();
        scene.Advance();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Frame);

}  // namespace

BENCHMARK_MAIN();
