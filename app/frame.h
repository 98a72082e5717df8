#pragma once
// One frame of the animation, shared by the program and the headless replay: show every
// ball, pause, hide every ball, then move, rebound and collide each ball in index order, and
// clear the collision marks. `pause` is the program's Delay, or nothing at all in a replay.
// Showing and hiding change pixels only, never a ball: a replay that reads no pixel runs
// MoveBalls alone and gets the same balls frame by frame. Each acts on the scene SetUpScene
// made.
#include <cstdint>

#include "app/scene.h"

// The pause of every frame, while the balls are shown.
constexpr uint16_t FrameDelayMs = 580;

void ShowBalls(const Scene& scene);
void HideBalls(const Scene& scene);
void MoveBalls(Scene& scene);  // move, rebound, collide, clear marks

// Hides, then moves: what follows the pause.
inline void StepBalls(Scene& scene) {
    HideBalls(scene);
    MoveBalls(scene);
}

template <class Pause>
void RunFrame(Scene& scene, Pause&& pause) {
    ShowBalls(scene);
    pause();
    StepBalls(scene);
}
