// TThreadTimer: a timer with its own thread that polls and calls back on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace upgrade {

class TThreadTimer {
 public:
  struct State;

  // What the callback gets as its sender. It stays valid after the timer is destroyed, so an
  // abandoned callback may still ask whether it was abandoned or switch the timer off.
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void SetEnabled(bool enabled);
    bool Enabled() const;
    bool Abandoned() const;

   private:
    std::shared_ptr<State> state_;
  };
  using Callback = std::function<void(Sender&)>;

  // Starts the thread at once: not enabled, Interval 1000 ms, no callback.
  TThreadTimer();
  // Switches the timer off and returns at once, without waiting for a callback in progress. Its
  // thread then ends as soon as that callback returns, touching nothing but its own state.
  ~TThreadTimer();
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetInterval(int32_t milliseconds);
  int32_t Interval() const;
  // Errors the callback raises are swallowed.
  void SetOnTimer(Callback callback);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace upgrade
