// WorkerThread: one thread of the slot pool, made with its slot and body and
// held back until it is resumed. Windows suspends it in the kernel; POSIX threads
// have no suspension, so there the thread waits on a flag before its body.
#pragma once

#include <functional>
#include <memory>

namespace lumivo {

class WorkerThread {
 public:
  // What the thread runs once resumed: the body gets the thread's slot.
  using Body = std::function<void(int slot)>;
  // The state both the object and its thread hold, so either may go first.
  struct State;

  // Makes a thread for slot that runs body(slot) once resumed, or at once when
  // running is true; null when the system cannot make the thread.
  static std::unique_ptr<WorkerThread> Create(int slot, Body body, bool running);

  // A thread that never ran is let go without running its body; a running one goes
  // on by itself and cleans up after itself when its body returns.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Lets the thread run its body; true only for the call that did so. A thread that
  // runs, ended or was terminated is left alone.
  bool Resume();
  // Ends a held thread without running its body; true when it was held. A running
  // thread is never killed: one killed anywhere may hold a lock (the heap's, a
  // socket table's) that every other thread, and the process's own end, then
  // waits on for ever. It is left to finish, or to the end of the process.
  bool LetGo();
  // True once Resume (or a running creation) let the body start, until HoldAgain.
  bool Started() const;
  // Called by the thread itself from its body: once the body returns, the thread
  // is held again and runs its body once more when resumed, as a new thread made
  // held would; let go or terminated meanwhile, it ends. False, with nothing
  // changed, when called from another thread or by a thread that was let go.
  bool HoldAgain();

 private:
  explicit WorkerThread(std::shared_ptr<State> state);

  std::shared_ptr<State> State_;
};

}  // namespace lumivo
