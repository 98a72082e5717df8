#pragma once
// balls-trace's progress line on standard error, when that is a terminal and the run has taken
// more than a second, refreshed a few times a second. The replay calls Update after each frame
// and Clear before anything else reaches the terminal, and at the end; a signal that ends the
// replay clears it too (platform/output/cleanup.h).
#include <chrono>
#include <cstdint>

class Progress {
  public:
    explicit Progress(uint32_t total);

    void Update(uint32_t done) {
        if (enabled_ && --countdown_ == 0) {
            Show(done);
        }
    }
    void Clear();

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr uint32_t FramesPerCheck = 64;
    static constexpr auto RefreshPeriod = std::chrono::milliseconds(250);

    void Show(uint32_t done);

    bool enabled_;
    bool shown_ = false;
    uint32_t total_;
    uint32_t countdown_ = FramesPerCheck;
    Clock::time_point start_;
    Clock::time_point shownAt_;
};
