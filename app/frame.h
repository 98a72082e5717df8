#pragma once
// One frame of the animation, shared by the program and the headless replay: show every
// ball, pause, hide every ball, then move, rebound and collide each ball in index order, and
// clear the collision marks. `pause` is the program's Delay, or nothing at all in a replay.
#include <cstdint>

// The pause of every frame, while the balls are shown.
constexpr uint16_t FrameDelayMs = 580;

void ShowBalls();
void StepBalls();  // hide, move, rebound, collide, clear marks

template <class Pause>
void RunFrame(Pause&& pause) {
    ShowBalls();
    pause();
    StepBalls();
}
