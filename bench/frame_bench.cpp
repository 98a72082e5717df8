// The frame loop's own work, without the pause and the window, on the memory display in the
// program's 640 x 480, 16-colour mode: the balls' moves alone (the replay's frame) and the
// whole frame with its drawing (show, hide, move). The scene keeps moving from one iteration
// to the next, as it does in the program, and starts again from the fixed seed after the same
// number of frames as the long replay, so every run measures the same frames.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "ball/ball.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"

namespace {

constexpr uint32_t FramesPerScene = 164710;

// Opens the mode and builds the starting scene; the frame rectangle is drawn once, like the
// program does.
class LoopingScene {
  public:
    LoopingScene() { Restart(); }
    ~LoopingScene() { CloseGraph(); }

    // Counts a frame; back to the starting scene after FramesPerScene of them.
    void Advance() {
        if (++frames_ == FramesPerScene) {
            CloseGraph();
            Restart();
        }
    }

    Scene scene;

  private:
    void Restart() {
        OpenGraphMode(StandardMode(640, 480, 16));
        RandomSource random;
        SetUpScene(scene, random);
        frames_ = 0;
    }

    uint32_t frames_ = 0;
};

// The replay's frame without video memory: move, rebound, collide, clear the marks.
void BM_MoveBalls(benchmark::State& state) {
    LoopingScene run;
    for (auto _ : state) {
        MoveBalls(run.scene);
        run.Advance();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MoveBalls);

// A whole frame with video memory: every ball shown, hidden, then moved.
void BM_WholeFrame(benchmark::State& state) {
    LoopingScene run;
    for (auto _ : state) {
        ShowBalls(run.scene);
        HideBalls(run.scene);
        MoveBalls(run.scene);
        run.Advance();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WholeFrame);

}  // namespace

BENCHMARK_MAIN();
