#pragma once
// One frame of the animation, shared by the program and the headless replay: show every
// ball, pause, hide every ball, then move, rebound and collide each ball in index order, and
// clear the collision marks. `pause` is the program's Delay, or nothing at all in a replay.

void ShowBalls();
void StepBalls();  // hide, move, rebound, collide, clear marks

template <class Pause>
void RunFrame(Pause&& pause) {
    ShowBalls();
    pause();
    StepBalls();
}
